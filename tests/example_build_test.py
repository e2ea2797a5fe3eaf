#!/usr/bin/env python3
"""Builds the example project the way its users do, in a fresh copy of examples/.

  example_build_test.py make --srclist build/native/srclist
  example_build_test.py batch --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --wine "env;WINEDEBUG=-all;wine"

make: GNU make and the host's C compiler, with the native srclist.
batch: build.bat in Wine's cmd, srclist.exe beside it, and CC naming a
stand-in compiler that records its arguments (tests/fake_cc.cpp).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
# What a build leaves in the folder; a copy starts without it.
BUILT = ("*.o", "*.d", "sources.lst", "srclist.exe")
OPTIONS = None


class ExampleCopy:
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="srclist-example-")
        self.project = os.path.join(self.root, "examples")
        shutil.copytree(EXAMPLES, self.project, ignore=shutil.ignore_patterns(*BUILT))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.project, name)

    def list_lines(self):
        with open(self.path("sources.lst"), "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"), data)
        return data.decode("ascii").split("\r\n")[:-1]

    def files_ending(self, suffix):
        found = set()
        for folder, _, names in os.walk(self.project):
            found.update(os.path.relpath(os.path.join(folder, n), self.project) for n in names if n.endswith(suffix))
        return found


class MakeTest(ExampleCopy, unittest.TestCase):
    def make(self, *args):
        return subprocess.run(["make", "-C", self.project, "SRCLIST=" + OPTIONS.srclist, *args],
                              capture_output=True, text=True, timeout=120)

    def objects(self):
        """Each object with its modification time."""
        return {name: os.stat(self.path(name)).st_mtime_ns for name in self.files_ending(".o")}

    def compiled(self, result):
        return [line.split()[-1] for line in result.stdout.splitlines() if " -c " in line]

    def test_builds_an_object_for_every_list_line(self):
        result = self.make()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = self.list_lines()
        self.assertEqual(len(lines), 10)
        expected = {os.path.normpath(os.path.splitext(line.replace("\\", "/"))[0] + ".o") for line in lines}
        self.assertEqual(set(self.objects()), expected)
        for name in expected:
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(4), b"\x7fELF", name + " is not an object file")

    def test_second_make_compiles_nothing(self):
        self.assertEqual(self.make().returncode, 0)
        before = self.objects()
        time.sleep(0.05)
        again = self.make()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.compiled(again), [])
        self.assertEqual(self.objects(), before)

    def test_changed_header_compiles_its_users_again(self):
        self.assertEqual(self.make().returncode, 0)
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        again = self.make()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(sorted(self.compiled(again)), ["drivers/uart.c", "main.c"])

    def test_windows_make_takes_the_list_as_it_stands(self):
        # What this machine can show of the make file's Windows side: the paths
        # it reads from the list, backslashes and all, without the CR.
        result = self.make("--no-print-directory", "OS=Windows_NT", "--eval", "show: ; $(info $(SOURCES))", "show")
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = result.stdout.splitlines()[0]
        self.assertEqual(sorted(shown.split(" ")), sorted(self.list_lines()), repr(shown))

    def test_failing_srclist_stops_make_before_any_compile(self):
        os.remove(self.path("board.ppr"))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Couldn't open file for reading: board.ppr", result.stderr)
        self.assertEqual(self.compiled(result), [])
        self.assertEqual(self.objects(), {})


class BatchTest(ExampleCopy, unittest.TestCase):
    def setUp(self):
        super().setUp()
        shutil.copy(OPTIONS.srclist, self.path("srclist.exe"))
        self.log = os.path.join(self.root, "cc.log")

    def build(self, **env):
        env = dict(os.environ, CC=windows_path(OPTIONS.fake_cc), FAKE_CC_LOG=windows_path(self.log), **env)
        env.pop("SRCLIST", None)
        return subprocess.run(OPTIONS.wine + ["cmd", "/c", "build.bat"], cwd=self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def compiles(self):
        """The arguments of each call of the compiler."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return [line.decode("ascii").split("\t") for line in f.read().splitlines()]

    def test_is_stored_with_cr_lf_line_ends(self):
        with open(self.path("build.bat"), "rb") as f:
            lines = f.read().split(b"\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual([n for n, line in enumerate(lines[:-1], 1) if not line.endswith(b"\r")], [])

    def test_compiles_every_listed_file_as_one_argument(self):
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = self.list_lines()
        self.assertEqual(len(lines), 10)
        calls = self.compiles()
        self.assertEqual([call[-1] for call in calls], lines)
        for call in calls:
            self.assertIn("-c", call)

    def test_blanks_and_symbols_in_a_path_stay_in_one_argument(self):
        with open(self.path("board.ppr"), "rb") as f:
            project = f.read()
        # Not a percent sign: Wine's cmd expands variables in a loop's body after
        # the loop variable, and drops it; Windows' cmd keeps it.
        entry = b"lib\\ring buffer & co (old).c"
        with open(self.path("board.ppr"), "wb") as f:
            f.write(project.replace(b"\tmain.c\r\n", b"\tmain.c\r\n\t" + entry + b"\r\n"))
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.compiles()[-1][-1], ".\\" + entry.decode())

    def test_failed_compile_ends_with_status_1(self):
        result = self.build(FAKE_CC_FAIL="uart.c")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(".\\drivers\\uart.c", [call[-1] for call in self.compiles()])

    def test_missing_project_file_ends_with_status_1_before_any_compile(self):
        os.remove(self.path("board.ppr"))
        result = self.build()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Couldn't open file for reading: board.ppr", result.stderr)
        self.assertEqual(self.compiles(), [])


def windows_path(path):
    """The name Wine gives a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", choices=("make", "batch"))
    parser.add_argument("--srclist", required=True)
    parser.add_argument("--fake-cc")
    parser.add_argument("--wine", default="", help="a ;-separated command that runs Windows programs")
    OPTIONS = parser.parse_args()
    OPTIONS.srclist = os.path.abspath(OPTIONS.srclist)
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    test = MakeTest if OPTIONS.build == "make" else BatchTest
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(test)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
