#!/usr/bin/env python3
"""The example's CMakeLists.txt, with CMake, Ninja and the GNU Arm toolchain."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import common
import harness
from common import ExampleCopy, Firmware, IMAGE, QEMU, TOOLCHAIN, TREE_SOURCES, unix
from recipe_cases import RecipeCases, link_map, list_form


class CMakeTest(ExampleCopy, RecipeCases, Firmware, unittest.TestCase):
    NEEDS = TOOLCHAIN + ("ninja",)
    """examples/CMakeLists.txt, with Ninja, as its comment and the README show it."""

    PARALLEL = ("-j8",)
    CLEAN_ALL = ("--clean-first",)

    def setUp(self):
        super().setUp()
        self.build_dir = os.path.join(self.root, "build")

    def configure(self, *args):
        result = subprocess.run(["cmake", "-S", self.project, "-B", self.build_dir, "-G", "Ninja",
                                 "-DSRCLIST_EXECUTABLE=" + harness.OPTIONS.srclist, *args], capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    # What every recipe does, as CMake and Ninja show it; the first build configures.
    def build(self, *args):
        if not os.path.exists(self.build_dir):
            self.configure()
        self.last = subprocess.run(["cmake", "--build", self.build_dir, *args], capture_output=True, text=True,
                                   timeout=300)
        return self.last.returncode, self.last.stdout + self.last.stderr

    def compiled(self):
        return [list_form(name) for name in
                re.findall(r"Building \w+ object CMakeFiles/firmware\.dir/(\S+)\.obj", self.last.stdout)]

    def linked(self):
        images = re.findall(r"Linking C executable (\S+)\.elf", self.last.stdout)
        return link_map(self.out(images[0] + ".map"), ".obj") if images else None

    def object(self, source):
        return "CMakeFiles/firmware.dir/%s.obj" % unix(source)[2:]

    def image(self, name):
        return self.out(name)

    def settle(self):
        time.sleep(0.01)

    def error_at(self, line):
        return "%s:%d:" % (re.escape(self.path("drivers/adc.c")), line)

    def out(self, name):
        return os.path.join(self.build_dir, name)

    def linked_objects(self):
        return set(link_map(self.out("board.map"), ".obj"))

    def test_builds_the_image_from_every_list_line(self):
        self.configure()
        result = self.built()
        self.assertNotIn("warning", result)
        self.assertEqual(self.list_lines(self.out("firmware.srclist.lst")), TREE_SOURCES)
        self.assertEqual(self.linked_objects(),
                         {"CMakeFiles/firmware.dir/%s.obj" % unix(line)[2:] for line in TREE_SOURCES})
        for name in IMAGE + ("board.map",):
            self.assertTrue(os.path.exists(self.out(name)), name)
        self.assertRegex(result, r"text\s+data\s+bss\s+dec\s+hex\s+filename")
        # Nothing written beside the sources.
        self.assert_only_sources_left()
        self.assertIn("ninja: no work to do", self.built())

    def test_the_boards_flags_unless_the_user_gives_c_flags(self):
        for args, wanted, unwanted in (((), ("-Os", "-g"), ()), (("-DCMAKE_C_FLAGS=-O0",), ("-O0",), ("-Os",))):
            with self.subTest(args):
                shutil.rmtree(self.build_dir, ignore_errors=True)
                self.configure(*args)
                result = self.built("-v")
                compiles = [line.split() for line in result.splitlines()
                            if " -c " in line and line.lower().endswith(".c")]
                self.assertEqual(len(compiles), len([line for line in TREE_SOURCES if line.lower().endswith(".c")]))
                for words in compiles:
                    self.assertTrue(set(wanted) <= set(words), words)
                    self.assertFalse(set(unwanted) & set(words), words)

    def test_another_project_file_and_a_toolchain_file_of_the_users(self):
        # -DSRCLIST_PROJECT names one of two; a toolchain file given is the one taken.
        shutil.copy(self.path("board.ppr"), self.path("mine.ppr"))
        toolchain = os.path.join(self.root, "mine.cmake")
        with open(os.path.join(self.project, "arm-none-eabi.cmake")) as f:
            text = f.read()
        with open(toolchain, "w") as f:
            f.write(text + 'message(STATUS "the toolchain of the user\'s")\n')
        result = self.configure("-DSRCLIST_PROJECT=mine.ppr", "-DCMAKE_TOOLCHAIN_FILE=" + toolchain)
        self.assertIn("the toolchain of the user's", result.stdout)
        self.built()
        self.assertTrue(os.path.exists(self.out("mine.hex")))
        self.assertFalse(os.path.exists(self.out("board.hex")))

    def test_a_comma_in_the_project_files_name_is_no_option_of_the_linkers(self):
        os.rename(self.path("board.ppr"), self.path("board,--print-memory-usage.ppr"))
        self.configure()
        result = self.built()
        self.assertNotIn("Memory region", result)
        self.assertTrue(os.path.exists(self.out("board,--print-memory-usage.map")))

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
        shutil.copy(harness.OPTIONS.srclist, os.path.join(self.root, "srclist.exe"))
        result = subprocess.run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja"], cwd=self.project,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        result = subprocess.run(["cmake", "--build", "build"], cwd=self.project, capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(self.path("build/board.hex")))

    def test_copied_away_it_finds_srclist_through_SRCLIST_HOME(self):
        home = self.copied_away()
        for value, works in (("", False), (home, True)):
            with self.subTest(value):
                shutil.rmtree(self.build_dir, ignore_errors=True)
                result = subprocess.run(["cmake", "-S", self.project, "-B", self.build_dir, "-G", "Ninja"],
                                        capture_output=True, text=True, timeout=120,
                                        env=dict(os.environ, SRCLIST_HOME=value))
                if works:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.built()
                    self.assertTrue(os.path.exists(self.out("board.hex")))
                else:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("srclist's package is neither in the folder above (the release zip) nor in "
                                  "SRCLIST_HOME (''); set SRCLIST_HOME", " ".join(result.stderr.split()))

    def test_image_boots_in_the_emulator(self):
        harness.need_programs(self, QEMU)
        self.configure()
        self.built()
        self.assert_boots(self.out("board.elf"))
        self.assert_vector_table(self.out("board.elf"), {28: "TIM2_IRQHandler"})




if __name__ == "__main__":
    sys.exit(harness.main(CMakeTest))
