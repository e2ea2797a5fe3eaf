#!/usr/bin/env python3
"""Makes the Windows release: its texts for Notepad and its zip, the same bytes
from every build of one commit.

  release.py text SOURCE OUT     a text with CR LF line ends; the parts of the
                                 README marked as being for a clone only are left out
  release.py zip TREE ZIP        every file under TREE, in a zip beside its .sha256

A zip holds TREE's files under one top folder named after the zip, in name
order, each dated SOURCE_DATE_EPOCH if it is set, else the time of the source
tree's last commit (git in the folder of --source-dir), else 2026-01-01.
Nothing is taken from the files' own times, owners or modes, nor from the
folder the build runs in.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile

# Text between these two lines is for a clone of the repository only.
CLONE_ONLY = re.compile(r"^<!-- clone only -->\n.*?^<!-- end clone only -->\n", re.M | re.S)
FALLBACK_DATE = 1767225600  # 2026-01-01 00:00 UTC
EXECUTABLE = (".exe", ".bat")


def release_text(source, out):
    with open(source, "rb") as f:
        text = f.read().decode("utf-8")
    text = CLONE_ONLY.sub("", text.replace("\r\n", "\n"))
    data = text.replace("\n", "\r\n").encode("utf-8")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    # Left alone when unchanged, so that nothing downstream is made again.
    if os.path.exists(out):
        with open(out, "rb") as f:
            if f.read() == data:
                return
    with open(out, "wb") as f:
        f.write(data)


def source_date(source_dir):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        commit = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"], capture_output=True,
                                text=True, check=True).stdout.strip()
        return int(commit)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return FALLBACK_DATE


def make_zip(tree, zip_path, source_dir):
    top = os.path.basename(zip_path)[:-len(".zip")]
    # A zip's times have two-second steps and no time zone; UTC is what every build agrees on.
    date = time.gmtime(max(source_date(source_dir), 315532800))[:6]
    names = []
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            names.append(os.path.relpath(path, tree).replace(os.sep, "/"))
    names.sort()
    partial = zip_path + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(top + "/" + name, date_time=date)
            entry.create_system = 3
            entry.external_attr = (0o100755 if name.lower().endswith(EXECUTABLE) else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(tree, name), "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    os.replace(partial, zip_path)
    with open(zip_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    # sha256sum's own format, so that "sha256sum -c" checks the download.
    with open(zip_path + ".sha256", "w", newline="\n") as f:
        f.write("%s  %s\n" % (digest, os.path.basename(zip_path)))
    print("%s: %d files, sha256 %s" % (zip_path, len(names), digest))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    text = commands.add_parser("text")
    text.add_argument("source")
    text.add_argument("out")
    archive = commands.add_parser("zip")
    archive.add_argument("tree")
    archive.add_argument("zip")
    archive.add_argument("--source-dir", required=True)
    options = parser.parse_args()
    if options.command == "text":
        release_text(options.source, options.out)
    else:
        make_zip(options.tree, options.zip, options.source_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
