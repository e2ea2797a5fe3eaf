#!/usr/bin/env python3
"""The example's Makefile under GNU make for Windows in Wine, recipes in cmd.exe."""

import os
import shutil
import subprocess
import sys
import time
import unittest

import common
from common import ExampleCopy, IMAGE, TREE_SOURCES, WindowsTools, object_of, windows_path


class WindowsMakeTest(WindowsTools, ExampleCopy, unittest.TestCase):
    """The Makefile under GNU make for Windows, as a user of the editor has
    it: make.exe and the toolchain (the stand-in) on the PATH by their own
    names, no sh.exe there, so recipes run in cmd.exe, and srclist.exe in the
    folder above. This make reads file times in whole seconds, so a step that
    needs a file to look newer than the last link waits a second first."""

    def setUp(self):
        super().setUp()
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        shutil.copy(common.OPTIONS.make, os.path.join(tools, "make.exe"))
        for name in ("gcc", "objcopy", "size"):
            shutil.copy(common.OPTIONS.fake_cc, os.path.join(tools, "arm-none-eabi-%s.exe" % name))
        self.path_entry = windows_path(tools)

    def make(self, *args, **env):
        base = {k: v for k, v in os.environ.items()
                if k not in ("SRCLIST", "CC", "CFLAGS", "LDFLAGS", "CPPFLAGS", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), WINEPATH=self.path_entry, **env)
        return subprocess.run(common.OPTIONS.wine + ["cmd", "/c", "make", *args], cwd=self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=600)

    def built(self, *args):
        result = self.make(*args)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
        return result

    def compiled(self):
        return sorted(call[-1] for call in self.split()[0])

    def linked(self):
        """The objects of each link, as the map that the stand-in wrote names them."""
        links = self.split()[1]
        with open(self.path("board.map")) as f:
            mapped = [line[5:] for line in f.read().splitlines() if line.startswith("LOAD ")]
        return len(links), mapped

    def test_runs_recipes_in_cmd_without_sh(self):
        result = self.make("--eval", "show: ; $(info shell=$(SRCLIST_CMD_SHELL) srclist=$(SRCLIST))", "show")
        # The fragment found srclist.exe where the release zip has it.
        self.assertIn(b"shell=yes srclist=../share/srclist/../../srclist.exe", result.stdout)

    def test_builds_each_list_line_once_and_links_them_all(self):
        self.built()
        lines = self.list_lines()
        self.assertEqual(lines, TREE_SOURCES)
        self.assertEqual(self.compiled(), sorted(lines))
        self.assertEqual(self.linked(), (1, [object_of(line) for line in lines]))
        self.assertTrue(os.path.exists(self.path("board.hex")))
        self.assertTrue(os.path.exists(self.path("obj/drivers/timers/capture.C.o")))
        # The dependency file, as gcc writes it, names the headers.
        with open(self.path("obj/drivers/uart.c.d")) as f:
            self.assertIn(".\\drivers\\uart.h", f.read())

    def test_second_make_compiles_and_links_nothing(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)
        self.built()
        self.assertEqual(self.calls()[:-1], [])  # the one call left: size
        self.assertEqual(len(self.calls()), 1)

    def test_touched_header_compiles_its_includers_again_and_relinks(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)  # so that the objects made again are newer than the image
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        self.built()
        self.assertEqual(self.compiled(), [".\\drivers\\uart.c", ".\\main.c"])
        self.assertEqual(self.linked()[0], 1)

    def test_source_added_then_taken_out(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)
        self.add_led()
        self.built()
        self.assertEqual(self.compiled(), [".\\drivers\\led.c"])
        count, objects = self.linked()
        self.assertEqual(count, 1)
        self.assertIn("obj/drivers/led.c.o", objects)
        # Taken out, its file and object left on disk and no clean.
        self.forget_calls()
        time.sleep(1.1)
        self.edit_tree(b"\tdrivers\\led.c", None)
        self.built()
        self.assertEqual(self.compiled(), [])
        count, objects = self.linked()
        self.assertEqual(count, 1)
        self.assertNotIn("obj/drivers/led.c.o", objects)
        self.assertTrue(os.path.exists(self.path("obj/drivers/led.c.o")))

    def test_compile_error_names_the_path_as_the_list_gives_it(self):
        line = self.break_adc("#error broken")
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(), r"(?m)^\.\\drivers\\adc\.c:%d:" % line)
        self.assertEqual(self.split()[1], [])

    def test_failing_srclist_stops_make_and_keeps_the_last_image(self):
        self.built()
        before = self.stamps(IMAGE)
        self.forget_calls()
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t\t")  # a tree line of nothing but tabs
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"Invalid pspad project file", result.stderr)
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.stamps(IMAGE), before)

    def test_parallel_make_from_clean_builds_it_all(self):
        self.built("-j8")
        self.assertEqual(self.compiled(), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), (1, [object_of(line) for line in TREE_SOURCES]))

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        self.built()
        objects = self.linked()[1]
        self.assertIn("obj/lib/twin.c.o", objects)
        self.assertIn("obj/lib/twin.S.o", objects)

    def test_clean_removes_every_output_without_srclist(self):
        self.add_led()
        self.built()
        time.sleep(1.1)
        self.edit_tree(b"\tdrivers\\led.c", None)
        self.built()
        os.remove(os.path.join(self.root, "srclist.exe"))
        result = self.make("clean")
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
        self.assert_only_sources_left("drivers/led.c")

    def test_clean_then_all_in_one_make(self):
        self.built()
        self.forget_calls()
        self.built("clean", "all")
        self.assertEqual(self.compiled(), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), (1, [object_of(line) for line in TREE_SOURCES]))

    def test_name_outside_ascii_is_another_name_to_make(self):
        # The list is in the OEM code page (437 here): make takes its bytes as
        # ANSI (1252) text, so the file it looks for is not the one on disk.
        self.add_source("\tlib\\Grüße.c".encode("cp1252"), "lib/Grüße.c", "int gruesse;\n")
        result = self.make(LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"No rule to make target '.\\lib\\Gr\x81\xe1e.c'", result.stderr)



if __name__ == "__main__":
    sys.exit(common.main(WindowsMakeTest, needs_make=True))
