#!/usr/bin/env python3
"""The example's Makefile under GNU make, with the GNU Arm toolchain."""

import os
import shutil
import subprocess
import sys
import time
import unittest

import common
import harness
from common import ExampleCopy, MakeBuild, TOOLCHAIN, TREE_SOURCES, object_of
from recipe_cases import RecipeCases, list_form


class MakeTest(ExampleCopy, RecipeCases, MakeBuild, unittest.TestCase):
    NEEDS = TOOLCHAIN
    # What every recipe does, as make on this machine shows it.
    def build(self, *args):
        self.last = self.make(*args)
        return self.last.returncode, self.last.stdout + self.last.stderr

    def compiled(self):
        return [list_form(name) for step, name in self.steps(self.last) if step in ("CC", "AS")]

    def linked(self):
        return self.link_order(self.linked_image()) if self.linked_image() else None

    def linked_image(self):
        images = [name for step, name in self.steps(self.last) if step == "LD"]
        return images[0][:-len(".elf")] if images else None

    def object(self, source):
        return os.path.normpath(object_of(source))

    def image(self, name):
        return self.path(name)

    def settle(self):
        time.sleep(0.01)

    def error_at(self, line):
        return r"\./drivers/adc\.c:%d:" % line

    # What only this recipe shows.
    def test_links_the_object_of_every_list_line_and_no_other(self):
        result = self.built()
        lines = self.list_lines()
        self.assertEqual(self.compiled(), lines)
        self.assertEqual(lines, TREE_SOURCES)
        # The image's size comes last, as arm-none-eabi-size prints it.
        self.assertRegex(result, r"text\s+data\s+bss\s+dec\s+hex\s+filename\n\s*\d+\s+\d+\s+\d+.*board\.elf\n$")
        # -Wall -Wextra: not a warning.
        self.assertNotIn("warning", self.last.stderr)

    def test_tools_from_the_environment(self):
        # OBJCOPY and SIZE as the environment names them.
        calls = os.path.join(self.root, "calls")
        tools = {}
        for tool in ("objcopy", "size"):
            tools[tool.upper()] = wrapper = os.path.join(self.root, "my-" + tool)
            with open(wrapper, "w") as f:
                f.write('#!/bin/sh\necho %s >> "%s"\nexec arm-none-eabi-%s "$@"\n' % (tool, calls, tool))
            os.chmod(wrapper, 0o755)
        result = subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=" + harness.OPTIONS.srclist],
                                capture_output=True, text=True, timeout=120, env=dict(os.environ, **tools))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(calls) as f:
            self.assertEqual(sorted(f.read().split()), ["objcopy", "size"])

    def test_flags_of_the_command_line_or_the_environment_keep_the_cpus(self):
        # The board's own -Os -g, unless the user gives flags.
        for args, env, level in (((), {}, "-Os"), (("CFLAGS=-O0",), {}, "-O0"), ((), {"CFLAGS": "-O1 -g"}, "-O1")):
            with self.subTest(args=args, env=env):
                result = subprocess.run(["make", "-C", self.project, "--no-print-directory", "-B", "V=1",
                                         "SRCLIST=" + harness.OPTIONS.srclist, *args], capture_output=True, text=True,
                                        timeout=120, env=dict(os.environ, **env))
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                compiles = [line.split() for line in result.stdout.splitlines() if " -c -o " in line]
                self.assertEqual(len(compiles), len(TREE_SOURCES))
                for words in compiles:
                    self.assertIn(level, words)
                    self.assertEqual("-Os" in words, level == "-Os")
                    self.assertEqual("-g" in words, level != "-O0")
                    self.assertEqual(words[words.index("-mcpu=cortex-m3") + 1], "-mthumb")

    def test_links_the_objects_from_the_response_file(self):
        # cmd.exe and CreateProcess cut a command line that names hundreds of objects.
        result = self.make("V=1")
        lines = result.stdout.replace("\\\n", " ").splitlines()  # the recipe's line continued, as make shows it
        links = [line.split() for line in lines if " -o board.elf " in line]
        self.assertEqual(len(links), 1, result.stdout)
        self.assertIn("@obj/objects.rsp", links[0])
        self.assertEqual([word for word in links[0] if word.endswith(".o")], [])

    def test_another_project_file_of_the_folder_and_its_clean(self):
        shutil.copy(self.path("board.ppr"), self.path("mine.ppr"))
        self.built("SRCLIST_PROJECT=mine.ppr")
        self.assertEqual(self.linked_image(), "mine")
        self.assertEqual(set(self.link_order("mine")), set(self.tree_objects()))
        self.assertFalse(os.path.exists(self.path("board.elf")))
        self.built("SRCLIST_PROJECT=mine.ppr", "clean")
        self.assertEqual([n for n in os.listdir(self.project) if n.startswith("mine.") or n == "obj"], ["mine.ppr"])
        # A plain clean with both project files there takes the outputs of each.
        self.built("SRCLIST_PROJECT=mine.ppr")
        self.built("SRCLIST_PROJECT=board.ppr")
        self.built("clean")
        self.assertEqual(sorted(n for n in os.listdir(self.project) if n.startswith(("mine.", "board.")) or n == "obj"),
                         ["board.ppr", "mine.ppr"])

    def test_changed_flags_compile_everything_again(self):
        self.built()
        self.built("CFLAGS=-O2 -g -Wall -Wextra")
        self.assertEqual(sorted(self.compiled()), sorted(TREE_SOURCES))
        self.assertEqual(self.linked_image(), "board")
        self.built("CFLAGS=-O2 -g -Wall -Wextra")
        self.assertEqual(self.steps(self.last), [])

    def test_clean_needs_no_srclist_and_removes_every_output(self):
        self.add_led()
        self.built()
        self.edit_tree(b"\tdrivers\\led.c", None)  # its object stays until the clean
        self.built()
        result = subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=/no/such/srclist",
                                 "clean"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assert_only_sources_left("drivers/led.c")

    def test_copied_away_it_finds_srclist_through_SRCLIST_HOME(self):
        home = self.copied_away()
        os.rename(home, home.replace(" ", "_"))  # make takes no blank in it
        home = home.replace(" ", "_")
        for value, works in (("", False), (home, True)):
            with self.subTest(value):
                result = subprocess.run(["make", "-C", self.project, "--no-print-directory"], capture_output=True,
                                        text=True, timeout=120, env=dict(os.environ, SRCLIST_HOME=value))
                if works:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertTrue(os.path.exists(self.path("board.hex")))
                else:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("srclist.mk is neither in ../share/srclist (the release zip) nor in SRCLIST_HOME "
                                  "(''); set SRCLIST_HOME", result.stderr)

    def test_windows_make_takes_the_list_as_it_stands(self):
        # What this machine can show of the make file's cmd.exe side: the
        # paths it reads from the list, backslashes and all, without the CR.
        # srclist by a name without slashes, which cmd.exe would want as backslashes.
        # One folder on the PATH: Windows parts it at semicolons.
        env = dict(os.environ, PATH=os.path.dirname(harness.OPTIONS.srclist))
        os.makedirs(self.path("obj"))  # cmd.exe's mkdir, which this shell lacks
        result = subprocess.run([shutil.which("make"), "-C", self.project, "--no-print-directory", "SRCLIST=srclist", "OS=Windows_NT",
                                 "SRCLIST_CMD_SHELL=yes", "--eval", "show: ; $(info $(SRCLIST_SOURCES))", "show"],
                                capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = result.stdout.splitlines()[0]
        self.assertEqual(shown.split(" "), self.list_lines(), repr(shown))



if __name__ == "__main__":
    sys.exit(harness.main(MakeTest))
