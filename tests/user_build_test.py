#!/usr/bin/env python3
"""Builds a user's own small C project (tests/user_project/) with the make
fragment and with the CMake package, where users get them.

  user_build_test.py install --cmake cmake --build-dir build/native
      from what `cmake --install` puts in a fresh prefix
  user_build_test.py zip --cmake cmake --build-dir build/windows --zip build/windows/srclist-X.Y.Z-win32.zip \
      --wine "env;WINEDEBUG=-all;wine"
      from the unzipped release (made first, as a user makes it), its srclist.exe run through Wine

The project is built for this machine with its own compiler, GNU make and
CMake; in both layouts neither recipe is told where srclist is.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "user_project")
OPTIONS = None
LAYOUT = None  # the folder that holds srclist, the fragment and the package


def make_layout(root):
    """srclist, share/srclist/srclist.mk and lib/cmake/srclist/, as the chosen
    layout has them; the folder to point the user's build at."""
    prefix = os.path.join(root, "srclist")
    if OPTIONS.layout == "install":
        subprocess.run([OPTIONS.cmake, "--install", OPTIONS.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        return prefix
    subprocess.run([OPTIONS.cmake, "--build", OPTIONS.build_dir, "--target", "package"], check=True,
                   stdout=subprocess.DEVNULL, timeout=600)
    with zipfile.ZipFile(OPTIONS.zip) as archive:
        archive.extractall(root)
        top = os.path.join(root, archive.namelist()[0].split("/")[0])
    # This machine runs the Windows program through Wine: the zip's
    # srclist.exe moves aside for a script of the same name that runs it.
    exe = os.path.join(top, "srclist.exe")
    os.rename(exe, exe + ".real")
    with open(exe, "w") as f:
        f.write('#!/bin/sh\nexec %s "%s" "$@"\n' % (" ".join(OPTIONS.wine), exe + ".real"))
    os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)
    return top


class UserProject:
    """A fresh copy of the user's project."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="srclist-user-")
        self.project = os.path.join(self.root, "counter")
        shutil.copytree(PROJECT, self.project)
        # srclist is found beside the fragment and the package, not on the PATH.
        self.env = dict(os.environ, PATH="/usr/bin:/bin")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.project, name)

    def edit_tree(self, old, new):
        with open(self.path("counter.ppr"), "rb") as f:
            data = f.read()
        self.assertIn(old + b"\r\n", data)
        with open(self.path("counter.ppr"), "wb") as f:
            f.write(data.replace(old + b"\r\n", new + b"\r\n" if new is not None else b"", 1))

    def add_source(self):
        """src/util/twice.c in the tree, and main.c calling it."""
        self.edit_tree(b"\t\tsrc\\util\\count.c", b"\t\tsrc\\util\\count.c\r\n\t\tsrc\\util\\twice.c")
        with open(self.path("src/util/twice.c"), "w") as f:
            f.write("int twice(int n);\nint twice(int n) { return 2 * n; }\n")
        with open(self.path("src/main.c"), "w") as f:
            f.write('#include <stdio.h>\nint twice(int n);\nint main(void) { printf("%d\\n", twice(21)); return 0; }\n')

    def run_program(self, program):
        return subprocess.run([program], capture_output=True, text=True, timeout=30).stdout

    def run_tool(self, command, **kwargs):
        return subprocess.run(command, capture_output=True, text=True, timeout=300, env=self.env, **kwargs)


class MakeFragmentTest(UserProject, unittest.TestCase):
    def make(self, *args):
        return self.run_tool(["make", "-C", self.project, "--no-print-directory", "SRCLIST_HOME=" + LAYOUT, *args])

    def built(self, *args):
        result = self.make(*args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def test_builds_the_tree_with_the_users_flags_and_link_rule(self):
        result = self.built()
        # The include stands before the user's first rule, which stays the default goal.
        self.assertIn("-o counter @obj/objects.rsp", result.stdout)
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        with open(self.path("obj/objects.rsp")) as f:
            self.assertEqual(f.read().split(), ["obj/src/main.c.o", "obj/src/util/count.c.o", "obj/lib/old.C.o"])
        self.assertIn("'counter' is up to date", self.built().stdout)

    def test_follows_a_source_added_to_the_tree_and_taken_out(self):
        self.built()
        self.add_source()
        self.built()
        self.assertEqual(self.run_program(self.path("counter")), "42\n")
        # Taken out again, with main.c no longer calling it: the object stays but is not linked.
        self.edit_tree(b"\t\tsrc\\util\\twice.c", None)
        shutil.copy(os.path.join(PROJECT, "src", "main.c"), self.path("src/main.c"))
        self.built()
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        with open(self.path("obj/objects.rsp")) as f:
            self.assertNotIn("twice", f.read())
        self.assertTrue(os.path.exists(self.path("obj/src/util/twice.c.o")))

    def test_stops_before_compiling_without_exactly_one_project_file(self):
        shutil.copy(self.path("counter.ppr"), self.path("second.ppr"))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("srclist: several project files in %s (counter.ppr second.ppr); name one with "
                      "SRCLIST_PROJECT" % self.project, result.stderr)
        self.assertFalse(os.path.exists(self.path("obj")))
        self.assertEqual(self.run_program_or_none(), None)
        self.built("SRCLIST_PROJECT=second.ppr")
        for name in ("counter.ppr", "second.ppr"):
            os.remove(self.path(name))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("srclist: no project file (*.ppr) in %s; name one with SRCLIST_PROJECT" % self.project,
                      result.stderr)
        # Cleaning needs no project file.
        self.built("clean")
        self.assertEqual(sorted(os.listdir(self.project)), ["CMakeLists.txt", "Makefile", "lib", "readme.txt", "src"])

    def run_program_or_none(self):
        return self.run_program(self.path("counter")) if os.path.exists(self.path("counter")) else None

    def test_a_failing_srclist_stops_make_with_its_message(self):
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t\t")
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Invalid pspad project file", result.stderr)
        self.assertFalse(os.path.exists(self.path("counter")))

    def test_changed_flags_compile_again(self):
        self.built()
        result = self.built("CFLAGS=-O0 -Isrc")
        self.assertEqual(result.stdout.count("  CC      "), 3, result.stdout)


class ReleaseExampleTest(unittest.TestCase):
    """The zip's example, built where it was unzipped, as its page says: make
    and CMake find the fragment, the package and srclist.exe in the folder above."""

    def setUp(self):
        if OPTIONS.layout != "zip":
            self.skipTest("only the release zip holds the example")
        if not shutil.which("arm-none-eabi-gcc") and os.environ.get("CI") != "true":
            self.skipTest("the GNU Arm toolchain is not installed (scripts/test-all installs it as root)")
        self.examples = os.path.join(LAYOUT, "examples")

    def test_make_in_the_unzipped_example(self):
        result = subprocess.run(["make", "-C", self.examples], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.examples, "board.hex")))
        result = subprocess.run(["make", "-C", self.examples, "clean"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_cmake_in_the_unzipped_example(self):
        for command in (["cmake", "-S", ".", "-B", "build", "-G", "Ninja"], ["cmake", "--build", "build"]):
            result = subprocess.run(command, cwd=self.examples, capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.examples, "build", "board.hex")))
        shutil.rmtree(os.path.join(self.examples, "build"))


class PageTest(unittest.TestCase):
    def test_the_readme_shows_this_project(self):
        # What the README shows a user to write is what these tests build.
        with open(os.path.join(PROJECT, "..", "..", "README.md")) as f:
            readme = f.read()
        for language, name in (("make", "Makefile"), ("cmake", "CMakeLists.txt")):
            with open(os.path.join(PROJECT, name)) as f:
                self.assertIn("```%s\n%s```" % (language, f.read()), readme, name)


class CMakePackageTest(UserProject, unittest.TestCase):
    def configure(self, *args, source=None):
        return self.run_tool([OPTIONS.cmake, "-S", source or self.project, "-B", os.path.join(self.root, "build"),
                              "-DCMAKE_PREFIX_PATH=" + LAYOUT, *args])

    def build(self):
        return self.run_tool([OPTIONS.cmake, "--build", os.path.join(self.root, "build")])

    def assert_ok(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def test_finds_the_package_and_builds_the_tree(self):
        self.assert_ok(self.configure())
        self.assert_ok(self.build())
        self.assertEqual(self.run_program(os.path.join(self.root, "build", "counter")), "3 42\n")
        # The project file is a configure dependency: an edit reaches the next build.
        self.add_source()
        self.assert_ok(self.build())
        self.assertEqual(self.run_program(os.path.join(self.root, "build", "counter")), "42\n")

    def test_the_package_has_the_programs_version(self):
        for wanted, found in ((OPTIONS.version, True), ("%d" % (int(OPTIONS.version.split(".")[0]) + 1), False)):
            with open(os.path.join(self.root, "CMakeLists.txt"), "w") as f:
                f.write("cmake_minimum_required(VERSION 3.20)\nproject(v NONE)\n"
                        "find_package(srclist %s CONFIG)\nmessage(STATUS \"found=${srclist_FOUND}\")\n" % wanted)
            result = self.assert_ok(self.configure(source=self.root))
            self.assertIn("found=%d" % found, result.stdout)
            shutil.rmtree(os.path.join(self.root, "build"))

    def assert_fails_saying(self, text):
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(text, " ".join(result.stderr.split()))  # CMake wraps its messages

    def test_messages_of_srclist_and_of_the_project_file_reach_the_user(self):
        shutil.copy(self.path("counter.ppr"), self.path("second.ppr"))
        self.assert_fails_saying("srclist: several project files in %s (counter.ppr second.ppr); name one with "
                                 "PROJECT_FILE" % self.project)
        os.remove(self.path("second.ppr"))
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t\t")
        self.assert_fails_saying("Invalid pspad project file")
        os.remove(self.path("counter.ppr"))
        self.assert_fails_saying("srclist: no project file (*.ppr) in %s; name one with PROJECT_FILE" % self.project)


def main():
    global OPTIONS, LAYOUT
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("layout", choices=("install", "zip"))
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--build-dir", required=True, help="the build whose install or zip is tested")
    parser.add_argument("--zip", help="the release zip")
    parser.add_argument("--wine", default="", help="a ;-separated command that runs Windows programs")
    parser.add_argument("--version", required=True, help="the version the package must give")
    parser.add_argument("-k", dest="only", help="run only the tests whose name holds this text")
    OPTIONS = parser.parse_args()
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    root = tempfile.mkdtemp(prefix="srclist-layout-")
    try:
        LAYOUT = make_layout(root)
        suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(test)
                                   for test in (MakeFragmentTest, CMakePackageTest, ReleaseExampleTest, PageTest))
        if OPTIONS.only:
            suite = unittest.TestSuite(t for s in suite for t in s if OPTIONS.only in t.id())
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
