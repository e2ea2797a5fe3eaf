#!/usr/bin/env python3
"""Builds the Windows release twice, from two copies of the source tree made at
different times in folders of different names, and checks that srclist.exe,
the zip and its .sha256 are the same bytes both times.

  check_reproducible.py --source-dir .

Each copy is a clone of the source tree's commit with the working tree's files
laid over it (so that uncommitted work is what gets built), and each is built
as a user would: cmake --preset windows, a build, the package target.
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

OUTPUTS = ("srclist.exe", "srclist-{version}-win32.zip", "srclist-{version}-win32.zip.sha256")


def run(command, cwd, env):
    result = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed in %s:\n%s%s" % (" ".join(command), cwd, result.stdout[-3000:],
                                                        result.stderr[-3000:]))
    return result.stdout


def copy_source(source_dir, dest, env):
    """A clone of the commit, with the working tree's own files over it."""
    git = ["git", "-C", source_dir]
    files = run(git + ["ls-files", "-z", "--cached", "--others", "--exclude-standard"], source_dir, env)
    run(["git", "clone", "--quiet", "--no-hardlinks", source_dir, dest], source_dir, env)
    for name in filter(None, files.split("\0")):
        path = os.path.join(source_dir, name)
        if os.path.isfile(path):
            os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
            shutil.copyfile(path, os.path.join(dest, name))


def build(source, env, jobs):
    run(["cmake", "--preset", "windows"], source, env)
    run(["cmake", "--build", "--preset", "windows", "-j", str(jobs)], source, env)
    run(["cmake", "--build", "--preset", "windows", "--target", "package"], source, env)
    return os.path.join(source, "build", "windows")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True)
    options = parser.parse_args()
    source_dir = os.path.abspath(options.source_dir)
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)  # the commit's own time, as for a user
    jobs = max(1, (os.cpu_count() or 2) // 2)

    root = tempfile.mkdtemp(prefix="srclist-reproducible-")
    try:
        builds = []
        for n, name in enumerate(("first", "a second copy")):
            if n:
                time.sleep(2)  # a zip's times have two-second steps
                os.umask(0o002)
            source = os.path.join(root, name)
            copy_source(source_dir, source, env)
            if n:
                # Files a day newer than the first copy's, as a clone made later would have.
                later = time.time() + 86400
                for folder, _, names in os.walk(source):
                    for file_name in names:
                        os.utime(os.path.join(folder, file_name), (later, later))
                # Built in another time zone, as a user on the other side of the world would.
                builds.append(build(source, dict(env, TZ="Asia/Tokyo"), jobs))
            else:
                builds.append(build(source, env, jobs))

        errors = []
        for output in OUTPUTS:
            output = output.format(version=options.version)
            first, second = (os.path.join(b, output) for b in builds)
            if not (os.path.exists(first) and os.path.exists(second)):
                errors.append("%s was not made by both builds" % output)
            elif not filecmp.cmp(first, second, shallow=False):
                errors.append("%s differs between the two builds" % output)
            else:
                print("same bytes: %s" % output)
        check = subprocess.run(["sha256sum", "-c", "srclist-%s-win32.zip.sha256" % options.version],
                               cwd=builds[1], capture_output=True, text=True)
        if check.returncode != 0:
            errors.append("sha256sum -c: " + check.stdout + check.stderr)
        for error in errors:
            print("FAIL " + error)
        return 1 if errors else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
