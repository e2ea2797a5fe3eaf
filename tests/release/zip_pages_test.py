#!/usr/bin/env python3
"""The release zip's pages, used as a reader uses them: unzipped to
C:\\tools as README.txt says, every code block copied out of the text from
its first line to its last, and run where it says it runs: cmd.exe blocks in
Wine's cmd.exe, a line at a time as typed, Makefile blocks pasted into a
Makefile and built with GNU make for Windows (the stand-in toolchain as gcc
and as the GNU Arm tools). Blocks for programs this machine has no Windows
build of (CMake, QEMU) are skipped, and said so.

  zip_pages_test.py --build-dir build/windows --make build/windows-make/make.exe \
      --fake-cc build/windows/tests/fake_cc.exe --wine "env;WINEDEBUG=-all;wine"
"""

import os
import re
import shutil
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

USER_PROJECT = os.path.join(harness.TESTS, "integration", "user_project")
# What Wine has no Windows build of here.
NOT_HERE = ("cmake", "qemu-system-arm")


def code_blocks(text):
    """(where, lines) of each block between frame lines: where is what the
    opening frame names (cmd.exe, Makefile, ...), or ""."""
    blocks = []
    lines = text.split("\r\n")
    i = 0
    while i < len(lines):
        opening = re.match(r"~~~~(?: (.*?) ~+|~*)$", lines[i])
        if opening:
            end = lines.index("~" * 78, i + 1)
            blocks.append((opening.group(1) or "", lines[i + 1:end]))
            i = end
        i += 1
    return blocks


class ZipPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = harness.release_zip()
        with zipfile.ZipFile(cls.zip) as archive:
            cls.names = archive.namelist()
            cls.top = cls.names[0].split("/")[0]
            cls.pages = {name: archive.read(cls.top + "/" + name).decode("utf-8-sig")
                         for name in ("README.txt", "examples/readme.txt")}

    def setUp(self):
        if not (harness.OPTIONS.make and os.path.exists(harness.OPTIONS.make)):
            harness.unavailable(self, "no GNU make for Windows (scripts/windows-make builds it)")
        # C:\tools, as the page says, in Wine's own C: drive; and a project of the reader's.
        prefix = os.environ.get("WINEPREFIX") or next(
            part.split("=", 1)[1] for part in harness.OPTIONS.wine if part.startswith("WINEPREFIX="))
        drive = os.path.join(prefix, "drive_c")
        self.tools = os.path.join(drive, "tools")
        self.work = tempfile.mkdtemp(prefix="srclist-reader-", dir=drive)
        self.addCleanup(shutil.rmtree, self.work, True)
        if os.path.exists(os.path.join(self.tools, self.top)):
            shutil.rmtree(os.path.join(self.tools, self.top))
        with zipfile.ZipFile(self.zip) as archive:
            archive.extractall(self.tools)
        self.addCleanup(shutil.rmtree, os.path.join(self.tools, self.top), True)
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        shutil.copy(harness.OPTIONS.make, os.path.join(self.bin, "make.exe"))
        for name in ("gcc", "arm-none-eabi-gcc", "arm-none-eabi-objcopy", "arm-none-eabi-size"):
            shutil.copy(harness.OPTIONS.fake_cc, os.path.join(self.bin, name + ".exe"))
        self.log = os.path.join(self.work, "cc.log")

    def blocks(self, page, where):
        found = [lines for shown, lines in code_blocks(self.pages[page]) if shown == where]
        self.assertTrue(found, "%s shows no %s block" % (page, where))
        return found

    def home_line(self):
        """The page's line that sets SRCLIST_HOME, as the reader types it."""
        lines = [line for block in self.blocks("README.txt", "cmd.exe") for line in block
                 if line.startswith("set SRCLIST_HOME=")]
        self.assertEqual(len(lines), 1)
        return lines[0]

    def typed(self, line, folder, *before):
        """Runs a line as typed in cmd.exe in folder, after the lines before."""
        batch = os.path.join(self.work, "typed.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write("@echo off\n" + "".join("%s\n" % line for line in before) +
                    "call %s\nexit /b %%errorlevel%%\n" % line)
        status, output = harness.in_cmd(harness.windows_path(batch), folder, path=[self.bin],
                                        FAKE_CC_LOG=harness.windows_path(self.log))
        return status, output

    def assert_runs(self, line, folder, *before):
        status, output = self.typed(line, folder, *before)
        self.assertEqual(status, 0, "%s: %s" % (line, output))
        return output

    def project(self):
        project = os.path.join(self.work, "counter")
        shutil.copytree(USER_PROJECT, project)
        os.remove(os.path.join(project, "Makefile"))
        return project

    def test_set_srclist_home_names_the_unzipped_folder(self):
        output = self.assert_runs("echo %SRCLIST_HOME%", self.work, self.home_line())
        self.assertEqual(output.strip(), "C:\\tools\\" + self.top)
        self.assertTrue(os.path.isdir(os.path.join(self.tools, self.top, "share", "srclist")))

    def test_the_make_snippets_pasted_into_a_makefile_build(self):
        snippet, two_trees, database = self.blocks("README.txt", "Makefile")
        for name, text, made in (("the snippet", snippet, "counter.exe"),
                                 ("the database line above the snippet", database + snippet, "compile_commands.json"),
                                 ("two project files", two_trees + ["all: $(BOOT_OBJECTS) $(APP_OBJECTS)"],
                                  "obj/app/src/main.c.o")):
            with self.subTest(name):
                project = self.project()
                shutil.copy(os.path.join(project, "counter.ppr"), os.path.join(project, "boot.ppr"))
                shutil.copy(os.path.join(project, "counter.ppr"), os.path.join(project, "app.ppr"))
                if name != "two project files":
                    for other in ("boot.ppr", "app.ppr"):
                        os.remove(os.path.join(project, other))
                else:
                    os.remove(os.path.join(project, "counter.ppr"))
                with open(os.path.join(project, "Makefile"), "w", newline="\r\n") as f:
                    f.write("\n".join(text) + "\n")
                self.assert_runs("make", project, self.home_line())
                self.assertTrue(os.path.exists(os.path.join(project, made)), made)
                shutil.rmtree(project)

    def test_every_cmd_block_runs_in_cmd(self):
        examples = os.path.join(self.tools, self.top, "examples")
        ran = skipped = 0
        for page, folder in (("README.txt", self.work), ("examples/readme.txt", examples)):
            for block in self.blocks(page, "cmd.exe"):
                for line in block:
                    if line.startswith("set "):
                        continue  # it sets what the next lines use, as test_set_srclist_home shows
                    if line.split()[0] in NOT_HERE:
                        skipped += 1
                        continue
                    with self.subTest(page=page, line=line):
                        self.assert_runs(line, folder, self.home_line())
                        ran += 1
        self.assertGreater(ran, 0)
        print("cmd.exe lines run: %d; not run here (no Windows build of %s): %d" % (ran, "/".join(NOT_HERE), skipped))


if __name__ == "__main__":
    sys.exit(harness.main(ZipPagesTest))
