#!/usr/bin/env python3
"""Makes the Windows release: its texts for Notepad and its zip, the same bytes
from every build of one commit.

  release.py text SOURCE OUT [--markdown] [--source-dir DIR]
                                 a text with CR LF line ends, for Notepad; with
                                 --markdown a page rendered to plain text: the parts
                                 marked as being for a clone only left out, those
                                 for the zip only put in, no Markdown syntax left
                                 and no line past 80 characters
  release.py zip TREE ZIP        every file under TREE, in a zip beside its .sha256

A zip holds TREE's files (every text with CR LF line ends) under one top
folder named after the zip, in name order, each dated SOURCE_DATE_EPOCH if it
is set, else the time of the source tree's last commit (git in the folder of --source-dir), else 2026-01-01.
Nothing is taken from the files' own times, owners or modes, nor from the
folder the build runs in.
"""

import argparse
import hashlib
import textwrap
import os
import re
import subprocess
import sys
import time
import zipfile

# Text between these two lines is for a clone of the repository only.
CLONE_ONLY = re.compile(r"^<!-- clone only -->\n.*?^<!-- end clone only -->\n", re.M | re.S)
# A comment that opens with this line holds text for the zip only.
ZIP_ONLY = re.compile(r"^<!-- zip only\n(.*?)^-->\n", re.M | re.S)
WIDTH = 78
# A code block stands between two frame lines, as it is, not indented, so that
# what lies between them can be copied from Notepad and used: a Makefile's
# recipe keeps its tab. The opening frame names where the code goes.
FRAME = "~" * WIDTH
CODE_FOR = {"make": "Makefile", "cmake": "CMakeLists.txt", "bat": "cmd.exe", "sh": "Unix shell"}
BYTE_ORDER_MARK = "\ufeff"
FALLBACK_DATE = 1767225600  # 2026-01-01 00:00 UTC
EXECUTABLE = (".exe", ".bat")


def for_notepad(name, data):
    """A text file with CR LF line ends, which every Notepad from XP on shows
    as lines (before Windows 10 1809 it shows a file of bare LFs as one);
    a program as it is."""
    if name.lower().endswith(".exe") or b"\0" in data:
        return data
    return re.sub(rb"\r?\n", b"\r\n", data)


# A blank inside a command or a message of the prose, which no line break
# may take.
KEPT_BLANK = "\0"


def plain(text):
    """A line of Markdown without its inline syntax, but for the backticks
    around a command or a message: they set it apart from the prose, and
    show the blanks at its ends. Its blanks are KEPT_BLANK, for wrap."""
    def link(match):
        label, target = match.group(1), match.group(2)
        return "%s (%s)" % (label, target) if target.startswith(("http://", "https://")) else label
    text = re.sub(r"\[([^\]]*)\]\(([^)]*)\)", link, text)
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    return re.sub(r"`[^`]*`", lambda m: m.group(0).replace(" ", KEPT_BLANK), text)


def wrap(text, first="", rest=""):
    """Lines of at most WIDTH characters, none breaking a command or a
    message: one longer than a line stands on a line of its own."""
    lines = textwrap.wrap(plain(text), WIDTH, initial_indent=first, subsequent_indent=rest, break_long_words=False,
                          break_on_hyphens=False) or [first.rstrip()]
    return [line.replace(KEPT_BLANK, " ") for line in lines]


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def render_markdown(text):
    """The Markdown subset of our pages as plain text for Notepad: headings
    underlined, paragraphs and list items wrapped, code between frame lines as it stands,
    and each table row a block: its first cell, then the others under it,
    each after its column's heading."""
    out = []
    lines = text.split("\n")
    i = 0

    def blank():
        if out and out[-1] != "":
            out.append("")

    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith("<!--"):
            i += 1
            continue
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            title = plain(heading.group(2)).replace(KEPT_BLANK, " ").replace("`", "")
            blank()
            out += [title, ("=" if len(heading.group(1)) <= 2 else "-") * len(title), ""]
            i += 1
        elif line.startswith("```"):
            where = CODE_FOR.get(line[3:].strip())
            blank()
            out.append(("~~~~ %s " % where + FRAME)[:WIDTH] if where else FRAME)
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                out.append(lines[i])
                i += 1
            i += 1
            out += [FRAME, ""]
        elif line.startswith("|"):
            header = table_cells(line)
            i += 2  # the heading row and the row under it
            blank()
            while i < len(lines) and lines[i].startswith("|"):
                cells = table_cells(lines[i])
                out += wrap(cells[0])
                for name, cell in zip(header[1:], cells[1:]):
                    if cell:
                        out += wrap("%s: %s" % (name, cell) if name else cell, "    ", "      ")
                out.append("")
                i += 1
        else:
            item = re.match(r"(- |\d+\. )(.*)", line)
            indent = "  " if item else ""
            words = [item.group(2) if item else line.strip()]
            i += 1
            while i < len(lines) and lines[i].strip() and not re.match(r"(#|```|\||<!--|- |\d+\. )", lines[i]):
                words.append(lines[i].strip())
                i += 1
            if item:
                out += wrap(" ".join(words), indent + item.group(1), indent + " " * len(item.group(1)))
            else:
                blank()
                out += wrap(" ".join(words))
                out.append("")
    while out and out[-1] == "":
        out.pop()
    return "\n".join(out) + "\n"


def source_commit(source_dir):
    try:
        return subprocess.run(["git", "-C", source_dir, "rev-parse", "HEAD"], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def release_text(source, out, markdown=False, source_dir=None):
    with open(source, "rb") as f:
        text = f.read().decode("utf-8").replace("\r\n", "\n")
    if markdown:
        text = CLONE_ONLY.sub("", text)
        commit = source_commit(source_dir) if source_dir else ""
        text = ZIP_ONLY.sub(lambda m: m.group(1), text).replace("@COMMIT@", commit[:12] or "of this release")
        text = render_markdown(text)
    if not text.isascii():
        text = BYTE_ORDER_MARK + text  # so that every Notepad, XP's too, reads it as UTF-8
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
                archive.writestr(entry, for_notepad(name, f.read()), compresslevel=9)
    os.replace(partial, zip_path)
    with open(zip_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    # sha256sum's own format, so that "sha256sum -c" checks the download.
    with open(zip_path + ".sha256", "w", newline="\n") as f:
        f.write("%s  %s\n" % (digest, os.path.basename(zip_path)))
    print("%s: %d files, sha256 %s" % (zip_path, len(names), digest))
    # A build folder holds the zip of its version alone: one of an earlier
    # version there would be taken for this one.
    folder = os.path.dirname(os.path.abspath(zip_path))
    for name in os.listdir(folder):
        if (re.fullmatch(r"srclist-.*-win32\.zip(\.sha256)?", name) and
                name not in (os.path.basename(zip_path), os.path.basename(zip_path) + ".sha256")):
            os.remove(os.path.join(folder, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    text = commands.add_parser("text")
    text.add_argument("source")
    text.add_argument("out")
    text.add_argument("--markdown", action="store_true")
    text.add_argument("--source-dir")
    archive = commands.add_parser("zip")
    archive.add_argument("tree")
    archive.add_argument("zip")
    archive.add_argument("--source-dir", required=True)
    options = parser.parse_args()
    if options.command == "text":
        release_text(options.source, options.out, options.markdown, options.source_dir)
    else:
        make_zip(options.tree, options.zip, options.source_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
