#!/usr/bin/env python3
"""The release zip's example, built where it was unzipped, as its page says:
make and CMake find the fragment, the package and srclist.exe (run through
Wine here) in the folder above.

  unzipped_example_test.py --build-dir build/windows --wine "env;WINEDEBUG=-all;wine"
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402


class UnzippedExampleTest(harness.LaidOut, unittest.TestCase):
    LAYOUT = "zip"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.examples = os.path.join(cls.layout, "examples")

    def setUp(self):
        harness.need_programs(self, "arm-none-eabi-gcc", "ninja")

    def run_here(self, *command):
        result = subprocess.run(command, cwd=self.examples, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_make_in_the_unzipped_example(self):
        self.run_here("make")
        self.assertTrue(os.path.exists(os.path.join(self.examples, "board.hex")))
        self.run_here("make", "clean")

    def test_cmake_in_the_unzipped_example(self):
        self.run_here("cmake", "-S", ".", "-B", "build", "-G", "Ninja")
        self.run_here("cmake", "--build", "build")
        self.assertTrue(os.path.exists(os.path.join(self.examples, "build", "board.hex")))
        shutil.rmtree(os.path.join(self.examples, "build"))


if __name__ == "__main__":
    sys.exit(harness.main(UnzippedExampleTest))
