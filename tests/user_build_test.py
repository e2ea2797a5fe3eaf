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
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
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


SOURCES = ["./src/main.c", "./src/util/count.c", "./lib/old.C", "./lib/plain.s", "./lib/zero.S"]
OBJECTS = ["obj/src/main.c.o", "obj/src/util/count.c.o", "obj/lib/old.C.o", "obj/lib/plain.s.o", "obj/lib/zero.S.o"]
CFLAGS_LINE = "CFLAGS = -O2 -Wall -Wextra -Isrc\n"


class MakeFragmentTest(UserProject, unittest.TestCase):
    """What the fragment itself does, however the Makefile is laid out and
    make is called, on this small project, which builds in a second."""

    def make(self, *args, env=None):
        return self.run_tool(["make", "-C", self.project, "--no-print-directory", "SRCLIST_HOME=" + LAYOUT, *args],
                             env=env)

    def built(self, *args, env=None):
        result = self.make(*args, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def run_tool(self, command, env=None, **kwargs):
        return subprocess.run(command, capture_output=True, text=True, timeout=300, env=env or self.env, **kwargs)

    def compiled(self, result):
        return [line.split()[1] for line in result.stdout.splitlines() if re.match(r"  (CC|AS) ", line)]

    def linked(self, result):
        return "-o counter @obj/objects.rsp" in result.stdout

    def makefile(self, text):
        with open(self.path("Makefile"), "w") as f:
            f.write(text)

    def snippet(self):
        with open(os.path.join(PROJECT, "Makefile")) as f:
            return f.read()

    def objects_file(self):
        with open(self.path("obj/objects.rsp")) as f:
            return f.read().split()

    def test_builds_the_tree_with_the_users_flags_and_link_rule(self):
        result = self.built()
        self.assertEqual(self.compiled(result), SOURCES)
        # The user's first rule stays the default goal, wherever the include stands.
        self.assertTrue(self.linked(result))
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        self.assertEqual(self.objects_file(), OBJECTS)
        self.assertIn("Nothing to be done for 'all'", self.built().stdout)

    def test_plain_assembler_is_not_preprocessed_and_S_is(self):
        # lib/plain.s stops the preprocessor, and lib/zero.S needs it.
        result = self.built("V=1")
        commands = {line.split()[-1]: line for line in result.stdout.splitlines() if " -c -o " in line}
        self.assertIn(" -x assembler -c ", commands["./lib/plain.s"])
        self.assertIn(" -x assembler-with-cpp -c ", commands["./lib/zero.S"])
        self.assertIn(" -x c -c ", commands["./lib/old.C"])
        self.assertIn(" -MMD -MP ", commands["./src/main.c"])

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
        self.assertNotIn("obj/src/util/twice.c.o", self.objects_file())
        self.assertTrue(os.path.exists(self.path("obj/src/util/twice.c.o")))

    def test_flags_count_wherever_they_are_set(self):
        # Before the include (the README's snippet), after it, on the command
        # line, in the environment: a change compiles every source again.
        before = self.snippet()
        self.assertTrue(before.startswith(CFLAGS_LINE))
        after = before.replace(CFLAGS_LINE, "").replace("srclist.mk\n", "srclist.mk\n" + CFLAGS_LINE, 1)
        for layout, text in (("before the include", before), ("after the include", after)):
            with self.subTest(layout):
                self.makefile(text)
                self.built()
                with open(self.path("obj/compile.flags")) as f:
                    self.assertIn("-O2 -Wall -Wextra -Isrc", f.read())
                self.makefile(text.replace("-O2", "-O1"))
                self.assertEqual(self.compiled(self.built()), SOURCES, layout)
                self.assertEqual(self.compiled(self.built()), [], layout)
                self.assertEqual(self.compiled(self.built("CFLAGS=-O0 -Isrc")), SOURCES, layout)
                self.assertEqual(self.compiled(self.built("CFLAGS=-O0 -Isrc")), [], layout)
                self.assertEqual(self.compiled(self.built("CPPFLAGS=-DX", env=dict(self.env, TARGET_ARCH="-g"))),
                                 SOURCES, layout)
                self.assertEqual(self.compiled(self.built("CPPFLAGS=-DX")), SOURCES, layout)
                self.built("clean")

    def test_a_change_of_flags_needs_no_file_times(self):
        # make for Windows keeps times to the second: the objects may be as
        # new as anything a change of flags writes. Here they are newer.
        self.built()
        later = time.time() + 1000
        for folder, _, names in os.walk(self.path("obj")):
            for name in names:
                os.utime(os.path.join(folder, name), (later, later))
        os.utime(self.path("counter"), (later, later))
        result = self.built("CFLAGS=-O0 -Isrc")
        self.assertEqual(self.compiled(result), SOURCES)
        self.assertTrue(self.linked(result))

    def test_dependency_files_let_a_header_go(self):
        # -MP: a header deleted with its #include stops no make.
        self.built()
        for name in ("src/main.c", "src/util/count.c"):
            with open(self.path(name)) as f:
                text = f.read()
            with open(self.path(name), "w") as f:
                f.write(text.replace('#include "util/count.h"', "int count_words(const char* text);\nint old_answer(void);")
                        .replace('#include "count.h"', "int count_words(const char* text);"))
        os.remove(self.path("src/util/count.h"))
        self.edit_tree(b"\t\tsrc\\util\\count.h", None)
        self.assertEqual(self.compiled(self.built()), ["./src/main.c", "./src/util/count.c"])

    def test_make_B_n_and_q(self):
        self.built()
        self.assertEqual(self.compiled(self.built("-B")), SOURCES)
        later = time.time() + 10
        os.utime(self.path("lib/old.C"), (later, later))
        stamps = self.stamps()
        looked = self.built("-n")
        self.assertIn("-o obj/lib/old.C.o ./lib/old.C", looked.stdout)
        self.assertEqual(self.make("-q").returncode, 1)
        # Neither changed a file, nor did a change of flags under them, but
        # for the list that srclist wrote again.
        self.built("-n", "CFLAGS=-O0")
        self.make("-q", "CFLAGS=-O0")
        self.assertEqual(self.stamps(), stamps)
        earlier = os.stat(self.path("obj/lib/old.C.o")).st_mtime - 10
        os.utime(self.path("lib/old.C"), (earlier, earlier))
        self.assertEqual(self.make("-q").returncode, 0)

    def stamps(self):
        found = {}
        for folder, _, names in os.walk(self.project):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.project)] = os.stat(path).st_mtime_ns
        del found[os.path.join("obj", "sources.lst")]
        return found

    def test_clean_beside_a_build_goal_in_any_order(self):
        for goals, built in ((["clean", "all"], True), (["-j8", "clean", "all"], True),
                             (["-j8", "srclist-clean", "clean", "all"], True), (["-j8", "all", "clean"], False)):
            with self.subTest(" ".join(goals)):
                self.built()
                result = self.built(*goals)
                self.assertEqual(os.path.exists(self.path("counter")), built, result.stdout + result.stderr)
                if built:
                    self.assertEqual(self.compiled(result), SOURCES)
                    self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
                    self.assertEqual(self.compiled(self.built()), [])  # and the next make finds it all

    def test_an_entry_with_a_blank_stops_make_before_anything_compiles(self):
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\ring buffer.c")
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stderr.splitlines()[-1].split(": ", 1)[1],
                         "*** srclist: the entry '.\\lib\\ring buffer.c' of counter.ppr has a blank in its name, "
                         "and make cannot take blanks in file names; rename it.  Stop.")
        self.assertEqual(self.compiled(result), [])

    def test_srclist_that_cannot_be_found_stops_make_in_one_line(self):
        alone = os.path.join(self.root, "fragment")
        os.makedirs(alone)
        shutil.copy(os.path.join(LAYOUT, "share", "srclist", "srclist.mk"), alone)
        self.makefile(self.snippet().replace("$(SRCLIST_HOME)/share/srclist/srclist.mk", alone + "/srclist.mk"))
        for args, message in (
                ((), "srclist is neither beside srclist.mk (in %s/bin or %s) nor on the PATH; install it there, or "
                     "name it with SRCLIST=path/to/srclist" % (os.path.dirname(self.root), os.path.dirname(self.root))),
                (("SRCLIST=/no/such/srclist",), "SRCLIST=/no/such/srclist names no program; name srclist with "
                                                "SRCLIST=path/to/srclist"),
                (("SRCLIST=no-such-srclist",), "SRCLIST=no-such-srclist names no program on the PATH; name srclist "
                                               "with SRCLIST=path/to/srclist")):
            with self.subTest(args):
                result = self.make(*args)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("*** srclist: " + message + ".  Stop.", result.stderr)
                self.assertFalse(os.path.exists(self.path("obj")))

    def test_two_project_files_in_one_makefile(self):
        # A boot loader and an application, each from its own tree, as the README shows.
        with open(self.path("counter.ppr"), "rb") as f:
            tree = f.read()
        with open(self.path("boot.ppr"), "wb") as f:
            f.write(tree.replace(b"\tlib\\old.C\r\n", b""))
        with open(os.path.join(PROJECT, "..", "..", "README.md")) as f:
            two = re.search(r"```make\n(SRCLIST_PROJECT = boot.ppr\n.*?)```", f.read(), re.S).group(1)
        shutil.copy(self.path("counter.ppr"), self.path("app.ppr"))
        self.makefile(two.replace("path/to/srclist.mk", "$(SRCLIST_HOME)/share/srclist/srclist.mk") + """
boot: $(BOOT_OBJECTS) $(BOOT_OBJECTS_FILE)
\tcp $(BOOT_OBJECTS_FILE) $@

counter: $(APP_OBJECTS) $(APP_OBJECTS_FILE)
\t$(CC) -o $@ @$(APP_OBJECTS_FILE)
""")
        result = self.built("boot", "counter")
        self.maxDiff = None
        self.assertEqual(result.stderr, "")
        with open(self.path("boot")) as f:
            self.assertEqual(f.read().split(), [o.replace("obj/", "obj/boot/") for o in OBJECTS if "old" not in o])
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        self.assertTrue(os.path.exists(self.path("obj/app/lib/old.C.o")))
        self.built("srclist-clean")
        self.assertFalse(os.path.exists(self.path("obj/boot")) or os.path.exists(self.path("obj/app")))
        # Both in one folder would overwrite each other's list.
        self.makefile(two.replace("path/to/srclist.mk", "$(SRCLIST_HOME)/share/srclist/srclist.mk")
                      .replace("obj/app", "obj/boot") + "all:\n")
        result = self.make()
        self.assertIn("srclist: SRCLIST_OBJDIR obj/boot is taken by an earlier include of srclist.mk; give each "
                      "project file a folder of its own", result.stderr)

    def database(self, path="obj/compile_commands.json"):
        with open(self.path(path)) as f:
            return json.load(f)

    def test_compilation_database_holds_the_very_compile_commands(self):
        # With the flags after the include, and at a path of the user's too.
        self.makefile(self.snippet().replace(CFLAGS_LINE, "").replace("srclist.mk\n", "srclist.mk\n" + CFLAGS_LINE))
        result = self.built("V=1", "SRCLIST_COMPILE_COMMANDS=compile_commands.json")
        commands = [line.split() for line in result.stdout.splitlines() if " -c -o " in line]
        entries = self.database()
        self.assertEqual([entry["file"] for entry in entries], SOURCES)
        self.assertEqual([entry["arguments"] for entry in entries], commands)
        self.assertEqual(commands[0][:5], ["cc", "-O2", "-Wall", "-Wextra", "-Isrc"])
        self.assertEqual({entry["directory"] for entry in entries}, {os.path.realpath(self.project)})
        self.assertEqual(self.database("compile_commands.json"), entries)

    def test_compilation_database_follows_the_tree_and_the_flags_and_only_them(self):
        top = "SRCLIST_COMPILE_COMMANDS=compile_commands.json"
        self.built()
        first = os.stat(self.path("obj/compile_commands.json")).st_mtime_ns
        time.sleep(0.01)
        self.built(top)  # a copy asked for: the one in obj/ stays as it was
        self.assertEqual(os.stat(self.path("obj/compile_commands.json")).st_mtime_ns, first)
        stamps = [os.stat(self.path(name)).st_mtime_ns for name in ("obj/compile_commands.json", "compile_commands.json")]
        time.sleep(0.01)
        self.built(top)
        self.assertEqual([os.stat(self.path(name)).st_mtime_ns
                          for name in ("obj/compile_commands.json", "compile_commands.json")], stamps)
        self.add_source()
        self.built(top)
        self.assertEqual([entry["file"] for entry in self.database("compile_commands.json")],
                         SOURCES[:2] + ["./src/util/twice.c"] + SOURCES[2:])
        self.built(top, "CFLAGS=-O0 -Isrc")
        self.assertEqual({tuple(entry["arguments"][:3]) for entry in self.database()}, {("cc", "-O0", "-Isrc")})
        self.assertEqual(self.database(), self.database("compile_commands.json"))

    def test_clang_tools_read_the_compilation_database(self):
        tool = shutil.which("clang-check")
        if not tool:
            if os.environ.get("CI") == "true":
                self.fail("clang-check is not installed (scripts/test-all installs Debian's clang-tools)")
            self.skipTest("clang-check is not installed (Debian's clang-tools)")
        self.built()
        # lib/old.C is C, which "new" as a name shows: the tool parses it as
        # the build compiles it only with the database's -x c, since .C says C++.
        result = self.run_tool([tool, "-p", self.path("obj"), self.path("lib/old.C")])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(self.path("obj/compile_commands.json")) as f:
            text = f.read()
        self.assertIn('"-x","c","-c","-o","obj/lib/old.C.o"', text)
        with open(self.path("obj/compile_commands.json"), "w") as f:
            f.write(text.replace('"-x","c","-c","-o","obj/lib/old.C.o"', '"-c","-o","obj/lib/old.C.o"'))
        result = self.run_tool([tool, "-p", self.path("obj"), self.path("lib/old.C")])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("new", result.stdout + result.stderr)

    def test_code_tools_find_the_database_as_the_readme_says(self):
        # Each as the README names it; lib/old.C is C only by the database's -x c.
        with open(os.path.join(PROJECT, "..", "..", "README.md")) as f:
            readme = " ".join(f.read().split())
        tools = {"clangd": "clangd", "clang-tidy": "clang-tidy", "cppcheck": "cppcheck"}
        missing = [name for name in tools.values() if not shutil.which(name)]
        if missing:
            if os.environ.get("CI") == "true":
                self.fail("not installed: %s (scripts/test-all installs them)" % " ".join(missing))
            self.skipTest("not installed: %s" % " ".join(missing))
        self.built()
        for shown, command, wanted in (
                ("`--compile-commands-dir=obj`", ["clangd", "--compile-commands-dir=obj", "--check=lib/old.C"],
                 "All checks completed, 0 errors"),
                ("`clang-tidy -p obj src/main.c`", ["clang-tidy", "-p", "obj", "src/main.c", "lib/old.C"], ""),
                ("`cppcheck --project=obj/compile_commands.json`",
                 ["cppcheck", "--project=obj/compile_commands.json"], "Checking lib/old.C")):
            with self.subTest(command[0]):
                self.assertIn(shown, readme)
                result = self.run_tool(command, cwd=self.project)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(wanted, result.stdout + result.stderr)
        # The .clangd file the README shows.
        self.assertIn("a `.clangd` file at the top of the project holding `CompileFlags:` and, under it, "
                      "`CompilationDatabase: obj`", readme)
        with open(self.path(".clangd"), "w") as f:
            f.write("CompileFlags:\n  CompilationDatabase: obj\n")
        result = self.run_tool(["clangd", "--check=lib/old.C"], cwd=self.project)
        self.assertIn("All checks completed, 0 errors", result.stdout + result.stderr)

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


class WindowsMakeTest(UserProject, unittest.TestCase):
    """The README's make snippet in cmd.exe, as a Windows user runs it: GNU
    make for Windows and gcc on the PATH by their own names (gcc is the
    stand-in toolchain, which logs its calls and writes what gcc would), no
    sh.exe there, and the release unzipped to a folder without blanks."""

    def setUp(self):
        if OPTIONS.layout != "zip":
            self.skipTest("GNU make for Windows runs the release zip's srclist.exe")
        if not (OPTIONS.make and os.path.exists(OPTIONS.make)):
            if os.environ.get("CI") == "true":
                self.fail("no GNU make for Windows (scripts/test-all builds it from Debian's source)")
            self.skipTest("no GNU make for Windows (scripts/test-all builds it from Debian's source)")
        super().setUp()
        with zipfile.ZipFile(OPTIONS.zip) as archive:
            archive.extractall(self.root)
            self.home = os.path.join(self.root, archive.namelist()[0].split("/")[0])
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        shutil.copy(OPTIONS.make, os.path.join(tools, "make.exe"))
        shutil.copy(OPTIONS.fake_cc, os.path.join(tools, "gcc.exe"))
        self.tools = windows_path(tools)
        self.log = os.path.join(self.root, "cc.log")

    def make(self, *args):
        if os.path.exists(self.log):
            os.remove(self.log)
        env = {k: v for k, v in os.environ.items()
               if k not in ("SRCLIST", "CC", "CFLAGS", "CPPFLAGS", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        env.update(FAKE_CC_LOG=windows_path(self.log), WINEPATH=self.tools)
        result = subprocess.run(OPTIONS.wine + ["cmd", "/c", "make", "SRCLIST_HOME=" + windows_path(self.home), *args],
                                cwd=self.project, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def built(self, *args):
        status, output = self.make(*args)
        self.assertEqual(status, 0, output)
        return output

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split("\t") for line in f.read().splitlines()]

    def compiled(self):
        return [call[-1] for call in self.calls() if "-c" in call]

    def linked(self):
        return [call for call in self.calls() if "-c" not in call and "-o" in call]

    def test_builds_counter_exe_and_then_nothing(self):
        self.built()
        self.assertEqual(self.compiled(), [s.replace("/", "\\") for s in SOURCES])
        self.assertEqual([call[:2] for call in self.linked()], [["-o", "counter.exe"]])
        self.assertTrue(os.path.exists(self.path("counter.exe")))
        time.sleep(1.1)  # this make keeps file times to the second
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
        self.built("CFLAGS=-O0 -Isrc")
        self.assertEqual(len(self.compiled()), len(SOURCES))
        self.assertEqual(len(self.linked()), 1)
        self.built("CFLAGS=-O0 -Isrc")
        self.assertEqual(self.calls(), [])

    def test_srclist_that_cannot_be_found_stops_make_in_one_line(self):
        os.remove(os.path.join(self.home, "srclist.exe"))
        status, output = self.make()
        self.assertNotEqual(status, 0)
        home = windows_path(self.home).replace("\\", "/")
        self.assertIn("*** srclist: srclist is neither beside srclist.mk (in %s/bin or %s) nor on the PATH; install it "
                      "there, or name it with SRCLIST=path/to/srclist.  Stop." % (home, home), output)
        self.assertNotIn("process_begin", output)
        self.assertEqual(self.calls(), [])

    def test_compilation_database_in_cmd(self):
        self.built("SRCLIST_COMPILE_COMMANDS=compile_commands.json")
        with open(self.path("obj/compile_commands.json")) as f:
            text = f.read()
        entries = json.loads(text)
        # The list's paths, backslashes escaped; the commands that make ran.
        self.assertEqual([entry["file"] for entry in entries], [s.replace("/", "\\") for s in SOURCES])
        self.assertIn('"file":".\\\\src\\\\main.c"', text)
        self.assertEqual([entry["arguments"] for entry in entries],
                         [["gcc"] + call for call in self.calls() if "-c" in call])
        self.assertEqual({entry["directory"] for entry in entries}, {windows_path(self.project).replace("\\", "/")})
        with open(self.path("compile_commands.json")) as f:
            self.assertEqual(json.load(f), entries)

    def test_an_entry_with_a_blank_stops_make_before_anything_compiles(self):
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\ring buffer.c")
        status, output = self.make()
        self.assertNotEqual(status, 0)
        self.assertIn("srclist: the entry '.\\lib\\ring buffer.c' of counter.ppr has a blank in its name", output)
        self.assertEqual(self.calls(), [])


def windows_path(path):
    """The name Wine gives a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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
                self.assertTrue("```%s\n%s```" % (language, f.read()) in readme,
                                "the README does not show %s as it stands" % name)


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
        major, minor, patch = (int(n) for n in OPTIONS.version.split("."))
        self.assertEqual(self.finds(OPTIONS.version, LAYOUT), True)
        self.assertEqual(self.finds("%d" % (major + 1), LAYOUT), False)
        # A later release of the same major version: a project that asks for
        # an older minor version takes it, one that asks for the next major not.
        bumped = os.path.join(self.root, "bumped")
        shutil.copytree(LAYOUT, bumped, symlinks=True)
        version_file = os.path.join(bumped, "lib", "cmake", "srclist", "srclistConfigVersion.cmake")
        with open(version_file) as f:
            text = f.read()
        self.assertIn('set(PACKAGE_VERSION "%s")' % OPTIONS.version, text)
        with open(version_file, "w") as f:
            f.write(text.replace('set(PACKAGE_VERSION "%s")' % OPTIONS.version,
                                 'set(PACKAGE_VERSION "%d.%d.0")' % (major, minor + 1)))
        for wanted, found in (("%d.%d" % (major, minor), True), ("%d.%d" % (major, minor + 1), True),
                              ("%d.%d" % (major, minor + 2), False), ("%d.0" % (major + 1), False)):
            self.assertEqual(self.finds(wanted, bumped), found, wanted)

    def finds(self, wanted, prefix):
        with open(os.path.join(self.root, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(v NONE)\n"
                    "find_package(srclist %s CONFIG)\nmessage(STATUS \"found=${srclist_FOUND}\")\n" % wanted)
        result = self.assert_ok(self.run_tool([OPTIONS.cmake, "-S", self.root, "-B", os.path.join(self.root, "build"),
                                               "-DCMAKE_PREFIX_PATH=" + prefix]))
        shutil.rmtree(os.path.join(self.root, "build"))
        return "found=1" in result.stdout

    def test_a_tree_with_assembler_needs_ASM_in_the_project(self):
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        with open(self.path("CMakeLists.txt"), "w") as f:
            f.write(text.replace("project(counter C ASM)", "project(counter C)"))
        self.assert_fails_saying("srclist: .\\lib\\plain.s of counter.ppr is ASM source, and the project has not "
                                 "enabled ASM: add it to project() (project(NAME C ASM)), or call enable_language(ASM)")

    def test_messages_for_the_program_and_the_target(self):
        # The package alone, with no srclist beside it nor on the PATH.
        alone = os.path.join(self.root, "alone")
        shutil.copytree(os.path.join(LAYOUT, "lib"), os.path.join(alone, "lib"))
        result = self.run_tool([OPTIONS.cmake, "-S", self.project, "-B", os.path.join(self.root, "build"),
                                "-DCMAKE_PREFIX_PATH=" + alone])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("srclist: srclist is neither beside this package (in %s/bin or %s) nor on the PATH; install it "
                      "there, or name it with -DSRCLIST=path/to/srclist" % (alone, alone),
                      " ".join(result.stderr.split()))
        shutil.rmtree(os.path.join(self.root, "build"))
        self.assert_fails_saying("srclist: SRCLIST names /no/such/srclist, which is no program; name srclist with "
                                 "-DSRCLIST=path/to/srclist", "-DSRCLIST=/no/such/srclist")
        shutil.rmtree(os.path.join(self.root, "build"))
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        with open(self.path("CMakeLists.txt"), "w") as f:
            f.write(text.replace("srclist_target_sources(counter)", "srclist_target_sources(counte)"))
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(" ".join(result.stderr.split()).count("there is no target"), 1, result.stderr)
        self.assertIn("srclist_target_sources: there is no target counte; make it first, with add_executable() or "
                      "add_library()", " ".join(result.stderr.split()))

    def test_srclist_through_a_launcher(self):
        # SRCLIST as a list, a launcher and then the program, as an emulator is given.
        launcher = os.path.join(self.root, "launcher")
        calls = os.path.join(self.root, "launched")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\nexec "$@"\n' % calls)
        os.chmod(launcher, 0o755)
        srclist = os.path.join(LAYOUT, "srclist.exe" if OPTIONS.layout == "zip" else "bin/srclist")
        self.assert_ok(self.configure("-DSRCLIST=%s;%s" % (launcher, srclist)))
        self.assert_ok(self.build())
        self.assertEqual(self.run_program(os.path.join(self.root, "build", "counter")), "3 42\n")
        with open(calls) as f:
            self.assertIn(srclist + " counter.ppr ", f.read())

    def assert_fails_saying(self, text, *args):
        result = self.configure(*args)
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
    parser.add_argument("--make", help="GNU make for Windows, for the snippet in cmd.exe")
    parser.add_argument("--fake-cc", help="the stand-in toolchain, as gcc.exe")
    parser.add_argument("-k", dest="only", help="run only the tests whose name holds this text")
    OPTIONS = parser.parse_args()
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    root = tempfile.mkdtemp(prefix="srclist-layout-")
    try:
        LAYOUT = make_layout(root)
        suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(test)
                                   for test in (MakeFragmentTest, CMakePackageTest, WindowsMakeTest, ReleaseExampleTest,
                                                PageTest))
        if OPTIONS.only:
            suite = unittest.TestSuite(t for s in suite for t in s if OPTIONS.only in t.id())
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
