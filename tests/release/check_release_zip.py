#!/usr/bin/env python3
"""Makes the Windows release zip as a user would (the package target) and
checks what it holds: the very srclist.exe that the tests ran, the readme and
the license as text for Notepad, the make fragment and the CMake package, and
the example project as it stands in the source tree, byte for byte, without
build outputs; and beside it a .sha256 that sha256sum -c accepts."""

import argparse
import os
import hashlib
import re
import subprocess
import tempfile
import sys
import zipfile

# The parts of a page marked for a clone only, as release.py leaves them out.
CLONE_ONLY = re.compile(r"^<!-- clone only -->\n.*?^<!-- end clone only -->\n", re.M | re.S)
# What Notepad would show as Markdown, and commands that need a clone.
MARKDOWN = (("```", "a code fence"), ("](", "a link"), ("**", "bold"),
            ("--preset", "a command that needs the source tree"), ("see `LICENSE`", "the license by another name"))


def example_files(source_dir):
    """The example's files as the repository holds them."""
    listed = subprocess.run(["git", "-C", source_dir, "ls-files", "-z", "examples"], capture_output=True, text=True)
    if listed.returncode == 0 and listed.stdout:
        names = [name[len("examples/"):] for name in listed.stdout.split("\0") if name]
    else:  # not a clone: every file under examples/
        root = os.path.join(source_dir, "examples")
        names = [os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
                 for d, _, files in os.walk(root) for n in files]
    return {"examples/" + name: os.path.join(source_dir, "examples", name) for name in names}


def check_notepad_text(name, data, source, errors):
    """CR LF line ends only, and otherwise the source's text."""
    bare = data.replace(b"\r\n", b"")
    if b"\n" in bare or b"\r" in bare:
        errors.append("%s has line ends other than CR LF" % name)
    if not data.endswith(b"\r\n"):
        errors.append("%s does not end with a line end" % name)
    with open(source, "rb") as f:
        source_lines = f.read().decode("utf-8").splitlines()
    lines = data.decode("utf-8").split("\r\n")[:-1]
    # Every line of the zip's text is the source's, in the source's order.
    position = 0
    for line in lines:
        try:
            position = source_lines.index(line, position) + 1
        except ValueError:
            errors.append("%s holds a line that %s lacks: %r" % (name, source, line))
            return lines
    return lines


def check_source_date_epoch(source_dir):
    """A zip made with SOURCE_DATE_EPOCH set dates every entry then (UTC)."""
    with tempfile.TemporaryDirectory() as folder:
        tree = os.path.join(folder, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "a.txt"), "w") as f:
            f.write("a\n")
        zip_path = os.path.join(folder, "dated.zip")
        subprocess.run([sys.executable, os.path.join(source_dir, "scripts", "release.py"), "zip", tree, zip_path,
                        "--source-dir", source_dir],
                       env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000"), check=True, stdout=subprocess.DEVNULL)
        with zipfile.ZipFile(zip_path) as archive:
            dates = {entry.date_time for entry in archive.infolist()}
    return [] if dates == {(2023, 11, 14, 22, 13, 20)} else ["SOURCE_DATE_EPOCH=1700000000 dated the zip %s" % dates]


BYTE_ORDER_MARK = b"\xef\xbb\xbf"
FRAME = "~" * 78


def check_shows_in_notepad(name, data, errors):
    """ASCII, or UTF-8 behind a byte-order mark, with CR LF line ends: what
    every Notepad from XP on reads right."""
    if b"\n" in data.replace(b"\r\n", b""):
        errors.append("%s has line ends other than CR LF" % name)
    if data.isascii():
        return
    if not data.startswith(BYTE_ORDER_MARK):
        errors.append("%s is neither ASCII nor UTF-8 with a byte-order mark" % name)
        return
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        errors.append("%s is not UTF-8: %s" % (name, error))


def check_plain_page(name, data, errors):
    """Text for Notepad: CR LF, no Markdown syntax, no line past 80
    characters, but for code, which stands between frame lines as it is.
    Returns its headings (a line underlined with = or -)."""
    if b"\n" in data.replace(b"\r\n", b"") or b"\r" in data.replace(b"\r\n", b""):
        errors.append("%s has line ends other than CR LF" % name)
    lines = data.decode("utf-8-sig").split("\r\n")
    in_code = False
    for number, line in enumerate(lines, 1):
        if in_code:
            in_code = line != FRAME  # code as it stands, to the closing frame
            continue
        if line.startswith("~~~~"):
            in_code = True
            continue
        for syntax, what in MARKDOWN:
            if syntax in line:
                errors.append("%s:%d holds %s: %r" % (name, number, what, line))
        if line.lstrip().startswith("|") or line.startswith("#"):
            errors.append("%s:%d is Markdown: %r" % (name, number, line))
        # A command or a message stands between backticks, whole on one line.
        if line.count("`") % 2:
            errors.append("%s:%d cuts a command or a message: %r" % (name, number, line))
        if len(line) > 80 and not re.fullmatch(r"\s*(?:- |\d+\. )?[^`\s]*`[^`]{60,}`[^`\s]*", line):
            errors.append("%s:%d is %d characters long" % (name, number, len(line)))
    if in_code:
        errors.append("%s ends inside a code block" % name)
    return [line for line, under in zip(lines, lines[1:])
            if line and len(under) == len(line) and set(under) in ({"="}, {"-"})]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--build-dir", "--zip", "--program", "--source-dir"):
        parser.add_argument(option, required=True)
    parser.add_argument("--cmake", default="cmake")
    options = parser.parse_args()
    # ctest makes the zip once, before this (release_zip_made); run alone, this makes it.
    if not os.path.exists(options.zip):
        subprocess.run([options.cmake, "--build", options.build_dir, "--target", "package"], check=True,
                       stdout=subprocess.DEVNULL)

    errors = []
    with zipfile.ZipFile(options.zip) as archive:
        top = os.path.basename(options.zip)[:-len(".zip")]
        names = archive.namelist()
        if names != sorted(names):
            errors.append("the entries are not in name order")
        if any(not name.startswith(top + "/") for name in names):
            errors.append("not every entry is in the folder %s/" % top)
        held = {name.split("/", 1)[1]: archive.read(name) for name in names if not name.endswith("/")}

    expected = example_files(options.source_dir)
    expected["srclist.exe"] = options.program
    # The make fragment and the CMake package, where a cmake --install puts them.
    expected["share/srclist/srclist.mk"] = os.path.join(options.source_dir, "integration", "srclist.mk")
    expected["lib/cmake/srclist/srclistConfig.cmake"] = os.path.join(options.source_dir, "integration",
                                                                      "srclistConfig.cmake")
    expected["lib/cmake/srclist/srclistConfigVersion.cmake"] = os.path.join(options.build_dir,
                                                                             "srclistConfigVersion.cmake")
    # The example's page is the readme.txt its tree names.
    del expected["examples/README.md"]
    del expected["examples/readme.txt"]
    for name, path in sorted(expected.items()):
        if name not in held:
            errors.append("missing " + name)
            continue
        with open(path, "rb") as f:
            source = f.read()
        # The same lines; a text's line ends are CR LF, a program's bytes its own.
        if held[name] != source if name.endswith(".exe") else held[name].split(b"\r\n") != source.replace(b"\r\n", b"\n").split(b"\n"):
            errors.append("%s differs from %s" % (name, path))
    texts = {"README.txt": "README.md", "LICENSE.txt": "LICENSE", "CHANGES.txt": "CHANGES.md",
             "examples/readme.txt": "examples/README.md"}
    for name in texts:
        if name not in held:
            errors.append("missing " + name)
    # What each version changed, this one first.
    version = re.search(r"srclist-(\d+\.\d+\.\d+)-win32\.zip$", options.zip).group(1)
    versions = re.findall(r"(?m)^(\d+\.\d+\.\d+)\r?$", held.get("CHANGES.txt", b"").decode("utf-8-sig"))
    if versions[:1] != [version]:
        errors.append("CHANGES.txt does not begin with version %s: %s" % (version, versions[:1]))
    if "LICENSE.txt" in held:
        check_notepad_text("LICENSE.txt", held["LICENSE.txt"], os.path.join(options.source_dir, "LICENSE"), errors)
    if "README.txt" in held:
        headings = check_plain_page("README.txt", held["README.txt"], errors)
        text = held["README.txt"].decode("utf-8-sig")
        with open(os.path.join(options.source_dir, "README.md"), encoding="utf-8") as f:
            source = f.read()
        # The page's sections in its order, but for those a clone alone needs;
        # and every address a link of the page goes to, which a reader of
        # Notepad cannot follow but can type.
        for_users = CLONE_ONLY.sub("", source)
        wanted = [line.lstrip("#").strip().replace("`", "") for line in for_users.splitlines()
                  if re.match(r"#{1,3} ", line)]
        if headings != wanted:
            errors.append("README.txt's sections are %s, not the page's %s" % (headings, wanted))
        for address in re.findall(r"\]\((https?://[^)]+)\)", for_users):
            if address not in text:
                errors.append("README.txt has lost the address " + address)
        # A table's row is a block there, each cell after its column's name
        # ("Exit status: 0"): the cells that are plain words, as they stand.
        flowing = " ".join(text.split())
        for table in re.findall(r"(?m)^(\|.*\|\n\|[-| ]+\|\n(?:\|.*\|\n)+)", for_users):
            rows = [[cell.strip() for cell in row.strip().strip("|").split("|")] for row in table.splitlines()]
            for row in rows[2:]:
                for name, cell in zip(rows[0][1:], row[1:]):
                    if name and cell and not re.search(r"[`*\[\]<>\\]", cell + name):
                        if "%s: %s" % (name, cell) not in flowing:
                            errors.append("README.txt has lost the cell %r of column %r" % (cell, name))
        # Every command and message of the prose between its backticks, on one
        # line, its blanks as they stand.
        # (A table's first heading, over the rows' first cells, is not shown.)
        prose = re.sub(r"(?m)^\|.*\|\n(?=\|[-| ]+\|\n)", "", re.sub(r"(?ms)^```.*?^```\n", "", for_users))
        lines = text.split("\r\n")
        for span in sorted(set(re.sub(r"\n\s*", " ", span) for span in re.findall(r"`[^`]+`", prose))):
            if not any(span in line for line in lines):
                errors.append("README.txt does not show %s whole on a line" % span)
        commit = subprocess.run(["git", "-C", options.source_dir, "rev-parse", "HEAD"], capture_output=True,
                                text=True).stdout.strip()
        if commit and commit[:12] not in text:
            errors.append("README.txt does not name the commit %s it was built from" % commit[:12])
    if "examples/readme.txt" in held:
        check_plain_page("examples/readme.txt", held["examples/readme.txt"], errors)
    for name, data in sorted(held.items()):
        if not name.endswith(".exe"):
            check_shows_in_notepad(name, data, errors)
            if b"@COMMIT@" in data:
                errors.append("%s still holds @COMMIT@" % name)
    errors += ["holds %s, which it should not" % name for name in sorted(set(held) - set(expected) - set(texts))]

    # Exactly sha256sum's line: two blanks, the name, LF (Perl's shasum -c
    # takes no other), and the zip's times those SOURCE_DATE_EPOCH gives.
    with open(options.zip, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(options.zip + ".sha256", "rb") as f:
        if f.read() != ("%s  %s\n" % (digest, os.path.basename(options.zip))).encode():
            errors.append("the .sha256 is not in sha256sum's format")
    errors += check_source_date_epoch(options.source_dir)
    check = subprocess.run(["sha256sum", "-c", os.path.basename(options.zip) + ".sha256"],
                           cwd=os.path.dirname(os.path.abspath(options.zip)), capture_output=True, text=True)
    if check.returncode != 0:
        errors.append("sha256sum -c: %s%s" % (check.stdout, check.stderr))

    print("%s: %d files" % (options.zip, len(held)))
    for error in errors:
        print("FAIL " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
