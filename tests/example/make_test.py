#!/usr/bin/env python3
"""The example's Makefile under GNU make, with the GNU Arm toolchain."""

import os
import shutil
import subprocess
import sys
import time
import unittest

import common
from common import CI, ExampleCopy, MakeBuild, IMAGE, QEMU, TOOLCHAIN, TREE_SOURCES, have, object_of, unix


@unittest.skipUnless(have(*TOOLCHAIN, QEMU) or CI,
                     "the GNU Arm toolchain or QEMU is not installed (scripts/test-all installs them as root)")
class MakeTest(ExampleCopy, MakeBuild, unittest.TestCase):
    def test_links_the_object_of_every_list_line_and_no_other(self):
        result = self.built()
        lines = self.list_lines()
        self.assertEqual(lines, TREE_SOURCES)
        self.assertEqual(self.compiled(result), sorted(unix(line) for line in lines))
        self.assertEqual(self.linked_objects(), {os.path.normpath(object_of(line)) for line in lines})
        # The image's size comes last, as arm-none-eabi-size prints it.
        self.assertRegex(result.stdout, r"text\s+data\s+bss\s+dec\s+hex\s+filename\n\s*\d+\s+\d+\s+\d+.*board\.elf\n$")
        # -Wall -Wextra: not a warning.
        self.assertNotIn("warning", result.stderr)

    def test_links_in_tree_order_and_compiles_a_twice_listed_source_once(self):
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\tdrivers\\uart.c")
        result = self.built()
        self.assertEqual(self.list_lines(), TREE_SOURCES + [".\\drivers\\uart.c"])
        self.assertEqual(self.compiled(result), sorted(unix(line) for line in TREE_SOURCES))
        self.assertEqual(self.link_order(), [os.path.normpath(object_of(line)) for line in TREE_SOURCES])

    def test_image_takes_the_project_file_name(self):
        shutil.copy(self.path("board.ppr"), self.path("mine.ppr"))
        result = self.built("SRCLIST_PROJECT=mine.ppr")
        self.assertEqual(self.linked(result), ["mine.elf"])
        for name in ("mine.elf", "mine.map", "mine.hex"):
            self.assertTrue(os.path.exists(self.path(name)), name)
        self.assertEqual(set(self.link_order("mine")), {os.path.normpath(object_of(line)) for line in TREE_SOURCES})
        self.assertFalse(os.path.exists(self.path("board.elf")))
        self.built("SRCLIST_PROJECT=mine.ppr", "clean")
        self.assertEqual([n for n in os.listdir(self.project) if n.startswith("mine.") or n == "obj"], ["mine.ppr"])

    def test_changed_flags_compile_everything_again(self):
        self.built()
        again = self.built("CFLAGS=-O2 -g -Wall -Wextra")
        self.assertEqual(self.compiled(again), sorted(unix(line) for line in TREE_SOURCES))
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertEqual(self.steps(self.built("CFLAGS=-O2 -g -Wall -Wextra")), [])

    def test_clean_then_all_in_one_make(self):
        self.built()
        result = self.built("clean", "all")
        self.assertEqual(self.compiled(result), sorted(unix(line) for line in TREE_SOURCES))
        self.assertEqual(self.linked(result), ["board.elf"])
        self.assertTrue(os.path.exists(self.path("board.hex")))

    def test_second_make_rebuilds_nothing(self):
        self.built()
        before = self.stamps(IMAGE + tuple(self.objects()))
        time.sleep(0.05)
        again = self.built()
        self.assertEqual(self.steps(again), [])
        self.assertEqual(self.stamps(before), before)

    def test_parallel_make_from_clean_builds_it_all(self):
        result = self.built("-j8")
        self.assertEqual(len(self.compiled(result)), len(TREE_SOURCES))
        self.assertEqual(self.linked(result), ["board.elf"])

    def test_source_added_to_the_tree_is_compiled_and_linked(self):
        self.built()
        self.add_led()
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/led.c"])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertIn("obj/drivers/led.c.o", self.linked_objects())

    def test_source_taken_out_of_the_tree_is_no_longer_linked(self):
        self.add_led()
        self.built()
        self.assertIn("obj/drivers/led.c.o", self.linked_objects())
        self.edit_tree(b"\tdrivers\\led.c", None)  # its file and object stay, and no make clean
        again = self.built()
        self.assertEqual(self.compiled(again), [])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertNotIn("obj/drivers/led.c.o", self.linked_objects())
        self.assertTrue(os.path.exists(self.path("obj/drivers/led.c.o")))

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        self.built()
        linked = self.linked_objects()
        self.assertIn("obj/lib/twin.c.o", linked)
        self.assertIn("obj/lib/twin.S.o", linked)

    def test_touched_header_compiles_its_users_again_and_relinks(self):
        self.built()
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/uart.c", "./main.c"])
        self.assertEqual(self.linked(again), ["board.elf"])

    def test_compile_error_names_the_file_as_the_list_gives_it(self):
        # What the editor's log parser (%F:%L:*) reads: the path, then the line.
        line = self.break_adc("int broken = ;")
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"(?m)^\./drivers/adc\.c:%d:" % line)
        self.assertEqual(self.linked(result), [])

    def test_failing_srclist_stops_make_and_keeps_the_last_image(self):
        self.built()
        before = self.stamps(IMAGE)
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t\t")  # a tree line of nothing but tabs
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Invalid pspad project file", result.stderr)
        self.assertEqual(self.steps(result), [])
        self.assertEqual(self.stamps(IMAGE), before)

    def test_clean_needs_no_srclist_and_removes_every_output(self):
        self.add_led()
        self.built()
        self.edit_tree(b"\tdrivers\\led.c", None)  # its object stays until the clean
        self.built()
        result = subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=/no/such/srclist",
                                 "clean"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assert_only_sources_left("drivers/led.c")

    def test_windows_make_takes_the_list_as_it_stands(self):
        # What this machine can show of the make file's cmd.exe side: the
        # paths it reads from the list, backslashes and all, without the CR.
        # srclist by a name without slashes, which cmd.exe would want as backslashes.
        # One folder on the PATH: Windows parts it at semicolons.
        env = dict(os.environ, PATH=os.path.dirname(common.OPTIONS.srclist))
        os.makedirs(self.path("obj"))  # cmd.exe's mkdir, which this shell lacks
        result = subprocess.run([shutil.which("make"), "-C", self.project, "--no-print-directory", "SRCLIST=srclist", "OS=Windows_NT",
                                 "SRCLIST_CMD_SHELL=yes", "--eval", "show: ; $(info $(SRCLIST_SOURCES))", "show"],
                                capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = result.stdout.splitlines()[0]
        self.assertEqual(shown.split(" "), self.list_lines(), repr(shown))



if __name__ == "__main__":
    sys.exit(common.main(MakeTest))
