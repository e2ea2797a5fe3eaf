#!/usr/bin/env python3
"""The make fragment in cmd.exe, as a Windows user runs the README's snippet:
GNU make for Windows and gcc on the PATH by their own names (gcc is the
stand-in toolchain, tests/fake_cc.cpp, which logs its calls and writes what
gcc would), no sh.exe there, and the release zip unzipped.

  fragment_cmd_test.py --build-dir build/windows --make build/windows-make/make.exe \
      --fake-cc build/windows/tests/fake_cc.exe --wine "env;WINEDEBUG=-all;wine"
"""

import json
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "user_project")
SOURCES = [".\\src\\main.c", ".\\src\\util\\count.c", ".\\lib\\old.C", ".\\lib\\plain.s", ".\\lib\\zero.S"]
CHANGED = "srclist: the compile command changed; compiling every source of counter.ppr again"


class FragmentInCmdTest(harness.LaidOut, unittest.TestCase):
    LAYOUT = "unzipped"

    def setUp(self):
        if not (harness.OPTIONS.make and os.path.exists(harness.OPTIONS.make)):
            harness.unavailable(self, "no GNU make for Windows (scripts/windows-make builds it)")
        self.home = self.layout
        self.root, self.project = harness.copy_of(self, PROJECT, "counter")
        self.tools = os.path.join(self.root, "tools")
        os.makedirs(self.tools)
        shutil.copy(harness.OPTIONS.make, os.path.join(self.tools, "make.exe"))
        shutil.copy(harness.OPTIONS.fake_cc, os.path.join(self.tools, "gcc.exe"))
        self.log = os.path.join(self.root, "cc.log")

    def path(self, name):
        return os.path.join(self.project, name)

    def cmd(self, command, cwd=None):
        if os.path.exists(self.log):
            os.remove(self.log)
        return harness.in_cmd(command, cwd or self.project, path=[self.tools], FAKE_CC_LOG=harness.windows_path(self.log))

    def make(self, *args):
        return self.cmd(["make", "SRCLIST_HOME=" + harness.windows_path(self.home), *args])

    def built(self, *args):
        status, output = self.make(*args)
        self.assertEqual(status, 0, output)
        return output

    def calls(self):
        return harness.fake_cc_calls(self.log)

    def compiled(self):
        return [call[-1] for call in self.calls() if "-c" in call]

    def linked(self):
        return [call for call in self.calls() if "-c" not in call and "-o" in call]

    def test_builds_counter_exe_and_then_nothing(self):
        self.built()
        self.assertEqual(self.compiled(), SOURCES)
        self.assertEqual([call[:2] for call in self.linked()], [["-o", "counter.exe"]])
        self.assertTrue(os.path.exists(self.path("counter.exe")))
        harness.backdate(self.project)  # this make keeps file times to the second
        self.built()
        self.assertEqual(self.calls(), [])

    def test_clean_and_clean_all_in_cmd(self):
        self.built()
        self.built("clean")
        self.assertFalse(os.path.exists(self.path("counter.exe")) or os.path.exists(self.path("obj")))
        self.built("clean")  # nothing to delete
        self.built("-j8", "clean", "all")
        self.assertEqual(len(self.compiled()), len(SOURCES))
        self.assertTrue(os.path.exists(self.path("counter.exe")))

    def test_make_B(self):
        self.built()
        self.built("-B")
        self.assertEqual(len(self.compiled()), len(SOURCES))
        self.assertEqual(len(self.linked()), 1)

    def test_a_change_of_flags_in_the_second_of_the_last_build(self):
        self.built()
        output = self.built("CFLAGS=-O0 -Isrc")
        self.assertIn(CHANGED, output)
        self.assertEqual(len(self.compiled()), len(SOURCES))
        self.assertEqual(len(self.linked()), 1)
        output = self.built("CFLAGS=-O0 -Isrc")
        self.assertNotIn(CHANGED, output)
        self.assertEqual(self.calls(), [])

    def test_settings_with_backslashes_and_the_project_by_its_full_path(self):
        # As a Windows user types them, and as a .ppr dragged onto a prompt
        # gives it: the link finds every object (gcc's response files take a
        # backslash for an escape), and make clean removes the folder.
        settings = ("SRCLIST_OBJDIR=obj2\\boot", "SRCLIST_PROJECT=" + harness.windows_path(self.path("counter.ppr")))
        self.built(*settings)
        objects = [word[2:] for word in self.linked()[0] if word.startswith("@>")]
        self.assertEqual(len(objects), len(SOURCES))
        self.assertEqual([name for name in objects if not name.startswith("obj2/boot/")], [])
        output = self.built("clean", *settings)
        self.assertFalse(os.path.exists(self.path("obj2/boot")), output + str(list(os.walk(self.path("obj2")))))

    def held(self, name, source, *args):
        """make, started with `args` and held as it compiles `source` (a
        compile that another make overtakes); it logs to its own file."""
        hold = os.path.join(self.root, name)
        open(hold, "w").close()
        output = open(hold + ".out", "w+b")
        self.addCleanup(output.close)
        make = harness.start_in_cmd(["make", "SRCLIST_HOME=" + harness.windows_path(self.home), *args], self.project,
                                    output, path=[self.tools], FAKE_CC_LOG=harness.windows_path(hold + ".log"),
                                    FAKE_CC_HOLD=harness.windows_path(hold), FAKE_CC_HOLD_ON=source)
        deadline = time.time() + 120
        while not os.path.exists(hold + ".held"):
            if make.poll() is not None or time.time() > deadline:
                make.kill()
                self.fail("the held make ended: %s" % (harness.printed(make, output),))
            time.sleep(0.1)
        return make, output, hold

    def released(self, held):
        """What the held make compiled, once let go, and its status and output."""
        make, output, hold = held
        os.remove(hold)
        status, text = harness.printed(make, output)
        return [call[-1] for call in harness.fake_cc_calls(hold + ".log") if "-c" in call], status, text

    def test_a_make_overtaken_by_one_with_other_flags_stops(self):
        # Two makes with other flags at once, each held in a compile while
        # the other goes on: the one that finds the other's command in the
        # record stops: before its next compile (the first, with two sources
        # edited, and the second, after the first has stopped), or, held in
        # its last compile, before its record vouches (the third); the next
        # make compiles every source again.
        other = "srclist: another make wrote another compile command to obj/compile.flags while this one compiled"
        self.built()
        harness.backdate(self.project)
        for n in (0, -1):
            os.utime(self.path(SOURCES[n][2:].replace("\\", "/")))
        first = self.held("first", SOURCES[0])
        second = self.held("second", SOURCES[2], "CFLAGS=-O1")
        compiled, status, output = self.released(first)
        self.assertEqual((compiled, status != 0), ([SOURCES[0]], True), output)
        self.assertIn(other, output)
        compiled, status, output = self.released(second)
        self.assertEqual((compiled, status != 0), (SOURCES[:3], True), output)
        self.assertIn(other, output)
        self.assertEqual(self.make("-q", "CFLAGS=-O1")[0], 1)
        self.built("CFLAGS=-O1")
        self.assertEqual(self.compiled(), SOURCES)
        third = self.held("third", SOURCES[-1], "CFLAGS=-O3")
        self.built("CFLAGS=-O1")
        compiled, status, output = self.released(third)
        self.assertEqual((compiled, status != 0), (SOURCES, True), output)
        self.assertIn(other, output)
        self.assertEqual(self.make("-q", "CFLAGS=-O1")[0], 1)

    def test_srclist_that_cannot_be_found_stops_make_in_one_line(self):
        os.rename(os.path.join(self.home, "srclist.exe"), os.path.join(self.root, "srclist.exe"))
        try:
            status, output = self.make()
        finally:
            os.rename(os.path.join(self.root, "srclist.exe"), os.path.join(self.home, "srclist.exe"))
        self.assertNotEqual(status, 0)
        home = harness.windows_path(self.home).replace("\\", "/")
        self.assertIn("*** srclist: srclist is neither beside srclist.mk (in %s/share/srclist, %s/bin or %s) nor on "
                      "the PATH; install it there, or name it with SRCLIST=path/to/srclist.  Stop." % (home, home, home),
                      output)
        self.assertNotIn("process_begin", output)
        self.assertEqual(self.calls(), [])

    def test_srclist_named_without_exe_and_two_includes_cleaned(self):
        # SRCLIST=..\srclist, as cmd.exe finds it: srclist.exe there.
        shutil.copy(os.path.join(self.home, "srclist.exe"), os.path.join(self.root, "srclist.exe"))
        self.built("SRCLIST=..\\srclist")
        self.assertEqual(self.compiled(), SOURCES)
        # Two includes, two objects folders: make clean removes both, each
        # its own command (cmd.exe takes one a line).
        shutil.copy(self.path("counter.ppr"), self.path("second.ppr"))
        two = ("SRCLIST_PROJECT = counter.ppr\nSRCLIST_OBJDIR = obj/one\n"
               "include $(SRCLIST_HOME)/share/srclist/srclist.mk\n"
               "SRCLIST_PROJECT = second.ppr\nSRCLIST_OBJDIR = obj/two\n"
               "include $(SRCLIST_HOME)/share/srclist/srclist.mk\n"
               "all: obj/one/objects.rsp obj/two/objects.rsp\nclean: srclist-clean\n.PHONY: all clean\n")
        with open(self.path("Makefile"), "w") as f:
            f.write(two)
        self.built()
        self.assertTrue(os.path.isdir(self.path("obj/one")) and os.path.isdir(self.path("obj/two")))
        output = self.built("clean")
        self.assertFalse(os.path.exists(self.path("obj/one")) or os.path.exists(self.path("obj/two")))
        # Windows' rmdir takes "rmdir" on the same line for a folder and
        # fails; Wine's does not, so the line itself is what counts here.
        self.assertEqual([line for line in output.splitlines() if line.count("rmdir") > 1], [])

    def test_an_entry_with_a_blank_stops_make_before_anything_compiles(self):
        harness.edit_tree(self, self.path("counter.ppr"), b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\ring buffer.c")
        status, output = self.make()
        self.assertNotEqual(status, 0)
        self.assertIn("srclist: the entry '.\\lib\\ring buffer.c' of counter.ppr has a blank in its name", output)
        self.assertEqual(self.calls(), [])

    def test_compilation_database_in_cmd(self):
        # Where Windows users' projects live, with a compiler named by a path
        # with a blank, and defines that the compiler's runtime unquotes.
        project = os.path.join(self.root, "First Last", "counter")
        os.makedirs(os.path.dirname(project))
        os.rename(self.project, project)
        self.project = project
        compilers = os.path.join(self.root, "my tools")
        os.makedirs(compilers)
        shutil.copy(harness.OPTIONS.fake_cc, os.path.join(compilers, "gcc.exe"))
        compiler = harness.windows_path(os.path.join(compilers, "gcc.exe")).replace("\\", "/")
        with open(self.path("Makefile")) as f:
            snippet = f.read()
        with open(self.path("Makefile"), "w") as f:
            f.write('CC = "%s"\nCPPFLAGS = -DVERSION=\\"1.0\\" -DMSG="\\"a b\\""\n' % compiler +
                    "SRCLIST_COMPILE_COMMANDS = compile_commands.json\n" + snippet)
        self.built()
        made = [call for call in self.calls() if "-c" in call]
        self.assertEqual([call[-1] for call in made], SOURCES)
        for call in made:
            self.assertEqual(call[:2], ['-DVERSION="1.0"', '-DMSG="a b"'])
        with open(self.path("compile_commands.json")) as f:
            entries = json.load(f)
        self.assertEqual([entry["file"] for entry in entries], SOURCES)
        self.assertEqual({entry["directory"] for entry in entries},
                         {harness.windows_path(self.project).replace("\\", "/")})
        # Each command line, split by the compiler's runtime as Windows tools
        # split it, is the compile make ran: a batch file hands it over as it stands.
        batch = os.path.join(self.root, "again.bat")
        for entry, call in zip(entries, made):
            self.assertTrue(entry["command"].startswith('"%s" ' % compiler), entry["command"])
            with open(batch, "w", newline="\r\n") as f:
                f.write('@cd /d "%s"\n@%s\n' % (entry["directory"].replace("/", "\\"), entry["command"]))
            status, output = self.cmd(harness.windows_path(batch), cwd=self.root)
            self.assertEqual(status, 0, output)
            self.assertEqual(self.calls(), [call])


if __name__ == "__main__":
    sys.exit(harness.main(FragmentInCmdTest))
