#!/usr/bin/env python3
"""The example's CMakeLists.txt, with CMake, Ninja and the GNU Arm toolchain."""

import os
import re
import shutil
import subprocess
import sys
import unittest

import common
from common import CI, ExampleCopy, Firmware, IMAGE, QEMU, TOOLCHAIN, TREE_SOURCES, have, unix


@unittest.skipUnless(have(*TOOLCHAIN, QEMU, "ninja") or CI,
                     "the GNU Arm toolchain, QEMU or Ninja is not installed (scripts/test-all installs them as root)")
class CMakeTest(ExampleCopy, Firmware, unittest.TestCase):
    """examples/CMakeLists.txt, with Ninja, as its comment and the README show it."""

    def setUp(self):
        super().setUp()
        self.build_dir = os.path.join(self.root, "build")

    def configure(self, *args):
        result = subprocess.run(["cmake", "-S", self.project, "-B", self.build_dir, "-G", "Ninja",
                                 "-DSRCLIST=" + common.OPTIONS.srclist, *args], capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def build(self):
        return subprocess.run(["cmake", "--build", self.build_dir], capture_output=True, text=True, timeout=300)

    def built(self):
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def out(self, name):
        return os.path.join(self.build_dir, name)

    def linked_objects(self):
        with open(self.out("board.map")) as f:
            return {line.split(None, 1)[1] for line in f.read().splitlines()
                    if line.startswith("LOAD ") and line.endswith(".obj")}

    def compiled(self, result):
        return sorted(re.findall(r"Building \w+ object CMakeFiles/firmware\.dir/(\S+)\.obj", result.stdout))

    def test_builds_the_image_from_every_list_line(self):
        self.configure()
        result = self.built()
        self.assertNotIn("warning", result.stdout + result.stderr)
        self.assertEqual(self.list_lines(self.out("firmware.srclist.lst")), TREE_SOURCES)
        self.assertEqual(self.linked_objects(),
                         {"CMakeFiles/firmware.dir/%s.obj" % unix(line)[2:] for line in TREE_SOURCES})
        for name in IMAGE + ("board.map",):
            self.assertTrue(os.path.exists(self.out(name)), name)
        self.assertRegex(result.stdout, r"text\s+data\s+bss\s+dec\s+hex\s+filename")
        # Nothing written beside the sources.
        self.assert_only_sources_left()
        self.assertIn("ninja: no work to do", self.built().stdout)

    def test_objcopy_and_size_come_from_beside_the_compiler_given(self):
        tools = os.path.join(self.root, "arm", "bin")
        os.makedirs(tools)
        calls = os.path.join(self.root, "calls")
        for tool in ("gcc", "objcopy", "size"):
            wrapper = os.path.join(tools, "arm-none-eabi-" + tool)
            with open(wrapper, "w") as f:
                f.write('#!/bin/sh\necho %s >> "%s"\nexec "%s" "$@"\n' % (tool, calls, shutil.which("arm-none-eabi-" + tool)))
            os.chmod(wrapper, 0o755)
        self.configure("-DCMAKE_C_COMPILER=" + os.path.join(tools, "arm-none-eabi-gcc"))
        self.built()
        with open(calls) as f:
            self.assertEqual(sorted(set(f.read().split())), ["gcc", "objcopy", "size"])

    def test_finds_srclist_and_its_package_as_the_release_zip_lays_them_out(self):
        # srclist.exe and lib/cmake/srclist/ in the folder above, no -DSRCLIST:
        # the page's command in the unzipped example. This machine's srclist
        # stands in for srclist.exe.
        shutil.copytree(os.path.join(self.root, "integration"), os.path.join(self.root, "lib", "cmake", "srclist"))
        shutil.rmtree(os.path.join(self.root, "integration"))
        shutil.copy(common.OPTIONS.srclist, os.path.join(self.root, "srclist.exe"))
        result = subprocess.run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja"], cwd=self.project,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        result = subprocess.run(["cmake", "--build", "build"], cwd=self.project, capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(self.path("build/board.hex")))

    def test_image_takes_the_project_file_name(self):
        os.rename(self.path("board.ppr"), self.path("mine.ppr"))
        self.configure()
        self.built()
        for name in ("mine.elf", "mine.map", "mine.hex"):
            self.assertTrue(os.path.exists(self.out(name)), name)

    def test_image_boots_in_the_emulator(self):
        self.configure()
        self.built()
        self.assert_boots(self.out("board.elf"))
        self.assert_vector_table(self.out("board.elf"), {28: "TIM2_IRQHandler"})

    def test_tree_edits_reach_the_next_build(self):
        self.configure()
        self.built()
        self.add_led()
        self.add_pair()
        again = self.built()
        self.assertEqual(self.compiled(again), ["drivers/led.c", "lib/twin.S", "lib/twin.c"])
        linked = self.linked_objects()
        for name in ("drivers/led.c", "lib/twin.c", "lib/twin.S"):
            self.assertIn("CMakeFiles/firmware.dir/%s.obj" % name, linked)
        self.edit_tree(b"\tdrivers\\led.c", None)
        again = self.built()
        self.assertEqual(self.compiled(again), [])
        self.assertIn("Linking C executable board.elf", again.stdout)
        self.assertNotIn("CMakeFiles/firmware.dir/drivers/led.c.obj", self.linked_objects())

    def test_failing_srclist_fails_the_build_and_keeps_the_last_image(self):
        self.configure()
        self.built()
        before = self.stamps(IMAGE, self.build_dir)
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t\t")  # a tree line of nothing but tabs
        result = self.build()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Invalid pspad project file", result.stdout + result.stderr)
        self.assertEqual(self.stamps(IMAGE, self.build_dir), before)

    def test_compile_error_names_the_file_and_line(self):
        line = self.break_adc("int broken = ;")
        self.configure()
        result = self.build()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"(?m)^%s:%d:" % (re.escape(self.path("drivers/adc.c")), line))
        self.assertFalse(os.path.exists(self.out("board.elf")))



if __name__ == "__main__":
    sys.exit(common.main(CMakeTest))
