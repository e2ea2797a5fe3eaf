#!/usr/bin/env python3
"""Fails when a version number written anywhere in the project disagrees with
the one of project() in CMakeLists.txt: the man page as built, and every
"srclist X.Y.Z" or "srclist-X.Y.Z" in the tracked texts (the README's zip
name among them).

  check_versions.py --version X.Y.Z --source-dir . --man-page build/native/srclist.1
"""

import argparse
import os
import re
import subprocess
import sys

VERSION = re.compile(rb"\bsrclist[- ]v?(\d+\.\d+(?:\.\d+)?)\b")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--version", "--source-dir", "--man-page"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    errors = []

    with open(options.man_page, "rb") as f:
        header = f.readline().decode("ascii", "replace").strip()
    if '"srclist %s"' % options.version not in header:
        errors.append("the man page's header %r does not name srclist %s" % (header, options.version))

    files = subprocess.run(["git", "-C", options.source_dir, "ls-files", "-z"], capture_output=True,
                           text=True).stdout.split("\0")
    for name in filter(None, files):
        path = os.path.join(options.source_dir, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for number, match in enumerate(data.splitlines(), 1):
            for version in VERSION.findall(match):
                if version.decode() != options.version:
                    errors.append("%s:%d names version %s, not %s" % (name, number, version.decode(),
                                                                     options.version))
    print("version %s; %d files read" % (options.version, len(files)))
    for error in errors:
        print("FAIL " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
