#!/usr/bin/env python3
"""Makes the Windows release zip with CPack and checks what it holds: the
very srclist.exe that the tests ran, the README, the license, and the example
project as it stands in the source tree, byte for byte."""

import argparse
import fnmatch
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from example_build_test import BUILT  # noqa: E402


def expected_files(source_dir, program):
    files = {"srclist.exe": program, "README.md": os.path.join(source_dir, "README.md"),
             "LICENSE": os.path.join(source_dir, "LICENSE")}
    examples = os.path.join(source_dir, "examples")
    for folder, _, names in os.walk(examples):
        for name in names:
            if not any(fnmatch.fnmatch(name, pattern) for pattern in BUILT):
                path = os.path.join(folder, name)
                files["examples/" + os.path.relpath(path, examples).replace(os.sep, "/")] = path
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--cpack", "--build-dir", "--zip", "--program", "--source-dir"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    subprocess.run([options.cpack, "-G", "ZIP"], cwd=options.build_dir, check=True, stdout=subprocess.DEVNULL)

    with zipfile.ZipFile(options.zip) as archive:
        # Everything sits in one top folder named after the zip.
        held = {name.split("/", 1)[1]: name for name in archive.namelist() if not name.endswith("/")}
        errors = []
        expected = expected_files(options.source_dir, options.program)
        for name, path in sorted(expected.items()):
            if name not in held:
                errors.append("missing " + name)
                continue
            with open(path, "rb") as f:
                if archive.read(held[name]) != f.read():
                    errors.append("%s differs from %s" % (name, path))
        errors += ["holds %s, which it should not" % name for name in sorted(set(held) - set(expected))]
    print("%s: %d files" % (options.zip, len(held)))
    for error in errors:
        print("FAIL " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
