#!/usr/bin/env python3
"""The example's Makefile under GNU make for Windows in Wine, recipes in cmd.exe."""

import os
import shutil
import subprocess
import sys
import unittest

import common
import harness
from common import ExampleCopy, WindowsTools, windows_path
from recipe_cases import RecipeCases, link_map


class WindowsMakeTest(WindowsTools, ExampleCopy, RecipeCases, unittest.TestCase):
    """The Makefile under GNU make for Windows, as a user of the editor has
    it: make.exe and the toolchain (the stand-in) on the PATH by their own
    names, no sh.exe there, so recipes run in cmd.exe, and srclist.exe in the
    folder above. This make reads file times in whole seconds, so a step that
    needs a file to look newer than the last link backdates the build first."""

    def setUp(self):
        super().setUp()
        if not (harness.OPTIONS.make and os.path.exists(harness.OPTIONS.make)):
            harness.unavailable(self, "no GNU make for Windows (scripts/windows-make builds it)")
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        shutil.copy(harness.OPTIONS.make, os.path.join(tools, "make.exe"))
        for name in ("gcc", "objcopy", "size"):
            shutil.copy(harness.OPTIONS.fake_cc, os.path.join(tools, "arm-none-eabi-%s.exe" % name))
        self.path_entry = windows_path(tools)

    def make(self, *args, **env):
        base = {k: v for k, v in os.environ.items() if k not in harness.MAKE_VARIABLES}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), WINEPATH=self.path_entry, **env)
        return subprocess.run(harness.OPTIONS.wine + ["cmd", "/c", "make", *args], cwd=self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    # What every recipe does, as the stand-in toolchain's log shows it.
    def build(self, *args):
        self.forget_calls()
        result = self.make(*args)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def linked(self):
        """The objects of the link, as the map that the stand-in wrote names them."""
        link = self.the_link()
        if link is None:
            return None
        image = link[link.index("-o") + 1]
        return link_map(self.path(image[:-len(".elf")] + ".map"), ".o")

    def settle(self):
        harness.backdate(self.project)  # this make keeps file times to the second

    def test_runs_recipes_in_cmd_without_sh(self):
        result = self.make("--eval", "show: ; $(info shell=$(SRCLIST_CMD_SHELL) srclist=$(SRCLIST))", "show")
        # The fragment found srclist.exe where the release zip has it.
        found = windows_path(os.path.join(self.root, "srclist.exe")).replace("\\", "/")
        self.assertIn(("shell=yes srclist=%s" % found).encode(), result.stdout)

    def test_links_the_objects_from_the_response_file(self):
        # cmd.exe and CreateProcess cut a command line that names hundreds of objects.
        self.built()
        link = self.the_link()
        self.assertIn("@obj/objects.rsp", link)
        self.assertEqual([word for word in link if word.endswith(".o") and not word.startswith("@>")], [])

    def test_clean_removes_every_output_without_srclist(self):
        self.add_led()
        self.built()
        harness.backdate(self.project)
        self.edit_tree(b"\tdrivers\\led.c", None)
        self.built()
        os.remove(os.path.join(self.root, "srclist.exe"))
        result = self.make("clean")
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
        self.assert_only_sources_left("drivers/led.c")

    def test_name_outside_ascii_is_refused_by_name(self):
        # The list is in the OEM code page (437 here), which make would take
        # as ANSI (1252) text: another name than the file's, so it stops first,
        # naming the entry as the console shows it (ü and ß in 437) and the
        # byte the project file holds.
        self.add_source("\tlib\\Grüße.c".encode("cp1252"), "lib/Grüße.c", "int gruesse;\n")
        result = self.make(LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("srclist: the entry '.\\lib\\Grüße.c' of board.ppr holds the byte 0xFC, outside ASCII, which "
                      "make cannot take in a file name; rename it".encode("cp437"), result.stderr)
        self.assertFalse(os.path.exists(self.path("obj/lib")))


if __name__ == "__main__":
    sys.exit(harness.main(WindowsMakeTest))
