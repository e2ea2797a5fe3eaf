#!/usr/bin/env python3
"""The make fragment in a user's own small project (user_project/), on this
machine, from what `cmake --install` puts in a fresh prefix.

  fragment_test.py --build-dir build/native
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "user_project")
README = os.path.join(harness.ROOT, "README.md")
SOURCES = ["./src/main.c", "./src/util/count.c", "./lib/old.C", "./lib/plain.s", "./lib/zero.S"]
OBJECTS = ["obj/src/main.c.o", "obj/src/util/count.c.o", "obj/lib/old.C.o", "obj/lib/plain.s.o", "obj/lib/zero.S.o"]
CFLAGS_LINE = "CFLAGS = -O2 -Wall -Wextra -Isrc\n"
CHANGED = "srclist: the compile command changed; compiling every source of counter.ppr again"
# Static asserts that hold only when VERSION and MSG are the strings "1.0"
# and "a b", as make's shell gives them to the compiler.
STRINGS_C = '_Static_assert(sizeof VERSION == 4, "VERSION is \\"1.0\\"");\n' \
            '_Static_assert(sizeof MSG == 4, "MSG is \\"a b\\"");\n'
DEFINES_LINE = 'CPPFLAGS = -DVERSION=\\"1.0\\" -DMSG="\\"a b\\""\n'
DATABASE_LINE = "SRCLIST_COMPILE_COMMANDS = compile_commands.json\n"


class UserProject(harness.ProjectFolder, harness.LaidOut):
    """A fresh copy of the user's project, and srclist installed for it."""
    LAYOUT = "install"

    def setUp(self):
        self.root, self.project = harness.copy_of(self, PROJECT, "counter")
        # srclist is found beside the fragment, not on the PATH.
        self.env = dict(os.environ, PATH="/usr/bin:/bin")

    def add_source(self):
        """src/util/twice.c in the tree, and main.c calling it."""
        self.edit_tree(b"\t\tsrc\\util\\count.c", b"\t\tsrc\\util\\count.c\r\n\t\tsrc\\util\\twice.c")
        self.write("src/util/twice.c", "int twice(int n);\nint twice(int n) { return 2 * n; }\n")
        self.write("src/main.c", '#include <stdio.h>\nint twice(int n);\n'
                                 'int main(void) { printf("%d\\n", twice(21)); return 0; }\n')

    def run_program(self, program):
        return subprocess.run([program], capture_output=True, text=True, timeout=30).stdout

    def run_tool(self, command, env=None, **kwargs):
        return subprocess.run(command, capture_output=True, text=True, timeout=300, env=env or self.env, **kwargs)


class MakeRuns(UserProject):
    """make in the user's project, and what it compiled and linked."""

    def make(self, *args, env=None, project=None):
        return self.run_tool(["make", "-C", project or self.project, "--no-print-directory",
                              "SRCLIST_HOME=" + self.layout, *args], env=env)

    def built(self, *args, env=None, project=None):
        result = self.make(*args, env=env, project=project)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def compiled(self, result):
        return [line.split()[1] for line in result.stdout.splitlines() if re.match(r"  (CC|AS) ", line)]

    def linked(self, result):
        return "-o counter @obj/objects.rsp" in result.stdout

    def snippet(self):
        with open(os.path.join(PROJECT, "Makefile")) as f:
            return f.read()


class FragmentTest(MakeRuns, unittest.TestCase):
    """What the fragment does, however the Makefile is laid out and make is
    called, on this small project, which builds in a second."""

    def with_flags_after_the_include(self):
        return self.snippet().replace(CFLAGS_LINE, "").replace("srclist.mk\n", "srclist.mk\n" + CFLAGS_LINE, 1)

    def objects_file(self):
        with open(self.path("obj/objects.rsp")) as f:
            return f.read().split()

    def test_the_readme_shows_this_makefile(self):
        with open(README) as f:
            self.assertTrue("```make\n%s```" % self.snippet() in f.read(), "the README does not show it as it stands")

    def test_builds_the_tree_with_the_users_flags_and_link_rule(self):
        result = self.built()
        self.assertEqual(self.compiled(result), SOURCES)
        # The user's first rule stays the default goal, wherever the include stands.
        self.assertTrue(self.linked(result))
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        self.assertEqual(self.objects_file(), OBJECTS)
        self.assertIn("Nothing to be done for 'all'", self.built().stdout)

    def test_each_source_is_compiled_as_its_extension_says(self):
        # lib/plain.s stops the preprocessor, lib/zero.S needs it, lib/old.C is C.
        result = self.built("V=1")
        commands = {line.split()[-1]: line for line in result.stdout.splitlines() if " -c -o " in line}
        for source, language in (("./lib/plain.s", "assembler"), ("./lib/zero.S", "assembler-with-cpp"),
                                 ("./lib/old.C", "c"), ("./src/main.c", "c")):
            self.assertIn(" -MMD -MP -x %s -c " % language, commands[source])
            self.assertEqual(commands[source].count(" -x "), 1, commands[source])

    def test_settings_it_cannot_honour_are_named(self):
        # A misspelt name, and settings after the include that used them.
        result = self.built("SRCLIST_OBJ_DIR=build", "SRCLIST_COMPILE_COMMAND=cc.json")
        for name in ("SRCLIST_OBJ_DIR", "SRCLIST_COMPILE_COMMAND"):
            self.assertIn("srclist: %s is no setting of srclist.mk, and nothing reads it; its settings are SRCLIST, "
                          "SRCLIST_PROJECT, SRCLIST_OBJDIR and SRCLIST_COMPILE_COMMANDS" % name, result.stderr)
        self.write("Makefile", self.snippet() + "SRCLIST_OBJDIR = build\nSRCLIST_COMPILE_COMMANDS = cc.json\n")
        result = self.built()
        self.assertIn("srclist: SRCLIST_OBJDIR is set after the include of srclist.mk that used 'obj'; set it "
                      "before the include", result.stderr)
        self.assertIn("srclist: SRCLIST_COMPILE_COMMANDS is set after the include of srclist.mk; set it before "
                      "the include", result.stderr)
        # As the snippet has them, nothing to say.
        self.write("Makefile", self.snippet())
        self.assertNotIn("srclist:", self.built().stderr)

    def test_the_response_file_is_replaced_whole(self):
        # Written under a name of this make's own, then moved over the old
        # one (another make reads the old or the new, never a part), and
        # nothing of the new name is left.
        self.built()
        first = os.stat(self.path("obj/objects.rsp")).st_ino
        self.add_source()
        self.built()
        self.assertNotEqual(os.stat(self.path("obj/objects.rsp")).st_ino, first)
        self.assertEqual([name for name in os.listdir(self.path("obj")) if name.startswith("objects.rsp.")], [])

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
        for layout, text in (("before the include", self.snippet()),
                             ("after the include", self.with_flags_after_the_include())):
            with self.subTest(layout):
                self.write("Makefile", text)
                self.built()
                self.write("Makefile", text.replace("-O2", "-O1"))
                self.assertEqual(self.compiled(self.built()), SOURCES, layout)
                self.assertEqual(self.compiled(self.built()), [], layout)
                self.assertEqual(self.compiled(self.built("CFLAGS=-O0 -Isrc")), SOURCES, layout)
                self.assertEqual(self.compiled(self.built("CFLAGS=-O0 -Isrc")), [], layout)
                self.assertEqual(self.compiled(self.built("CPPFLAGS=-DX", env=dict(self.env, TARGET_ARCH="-g"))),
                                 SOURCES, layout)
                self.assertEqual(self.compiled(self.built("CPPFLAGS=-DX")), SOURCES, layout)
                self.built("clean")

    def test_flags_for_one_target_reach_it_and_change_no_command(self):
        # The first object's own define, as the README shows it: that compile
        # gets it, and the next make has nothing to do (make hands a target's
        # flags on to its prerequisites, the record among them).
        self.write("Makefile", self.snippet() + "obj/src/main.c.o: CPPFLAGS += -DONE\n")
        result = self.built("V=1")
        compiles = [line for line in result.stdout.splitlines() if " -c -o " in line]
        self.assertEqual([line.endswith(" ./src/main.c") for line in compiles if "-DONE" in line], [True])
        self.assertEqual(self.compiled(self.built()), [])
        self.assertEqual(self.make("-q").returncode, 0)

    def test_a_changed_command_says_so_and_compiles_every_source_again(self):
        self.built()
        # Each step against the one before: CC alone (the new command holding
        # the old, then the other way), a flag after the old ones, a flag
        # taken away, and twice the same.
        for args, changed in ((("CC=gcc",), True), (("CC=gcc",), False), ((), True),
                              (("CFLAGS=-O2 -Wall -Wextra -Isrc -g",), True),
                              (("CFLAGS=-O2 -Wall -Wextra -Isrc -g",), False),
                              (("CFLAGS=-O2 -Wall -Isrc -g",), True), ((), True), ((), False)):
            with self.subTest(args):
                result = self.built(*args)
                self.assertEqual(result.stdout.count(CHANGED), 1 if changed else 0, result.stdout)
                self.assertEqual(self.compiled(result), SOURCES if changed else [])
                self.assertEqual(self.linked(result), changed)
        # With V=1, the two commands too.
        result = self.built("V=1", "CFLAGS=-O1 -Isrc")
        lines = result.stdout.splitlines()
        at = lines.index(CHANGED)
        self.assertEqual(lines[at + 1:at + 3], ["  was: cc  -O2 -Wall -Wextra -Isrc  -MMD -MP",
                                                "  now: cc  -O1 -Isrc  -MMD -MP"])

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
            self.write(name, text.replace('#include "util/count.h"',
                                          "int count_words(const char* text);\nint old_answer(void);")
                       .replace('#include "count.h"', "int count_words(const char* text);"))
        os.remove(self.path("src/util/count.h"))
        self.edit_tree(b"\t\tsrc\\util\\count.h", None)
        self.assertEqual(self.compiled(self.built()), ["./src/main.c", "./src/util/count.c"])

    def test_an_edited_source_compiles_again_without_its_dependency_file(self):
        self.built()
        os.remove(self.path("obj/src/main.c.d"))
        later = time.time() + 10
        os.utime(self.path("src/main.c"), (later, later))
        self.assertEqual(self.compiled(self.built()), ["./src/main.c"])

    def test_make_B_compiles_everything(self):
        self.built()
        self.assertEqual(self.compiled(self.built("-B")), SOURCES)
        self.assertEqual(self.compiled(self.built()), [])

    def stamps(self):
        found = {}
        for folder, _, names in os.walk(self.project):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.project)] = os.stat(path).st_mtime_ns
        return found

    # Changes to a built project, the arguments every make of it then gets,
    # and what a plain make does after them: the objects it compiles, and
    # whether it links.
    CHANGES = (
        ("nothing", (), [], False),
        ("the flags", ("CFLAGS=-O0 -Isrc",), OBJECTS, True),
        ("a source into the tree", (), ["obj/src/extra.c.o"], True),
        ("a source out of the tree", (), [], True),
        ("that source back, its object newer", (), [], True),
        ("a header", (), ["obj/src/main.c.o", "obj/src/util/count.c.o"], True),
        ("a source", (), ["obj/lib/old.C.o"], True),
    )

    def built_then_changed(self, what):
        """The project as it came, built, then changed as `what` says."""
        if os.path.exists(self.path("obj")):
            self.built("clean")
        shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
        self.write("src/extra.c", "int extra(void);\nint extra(void) { return 1; }\n")
        with_extra = (b"\tsrc\\main.c", b"\tsrc\\main.c\r\n\tsrc\\extra.c")
        # Every file of the project older than what the build makes, however
        # new the checkout it was copied from.
        earlier = time.time() - 100
        for folder, _, names in os.walk(self.project):
            for name in names:
                os.utime(os.path.join(folder, name), (earlier, earlier))
        if what in ("a source out of the tree", "that source back, its object newer"):
            self.edit_tree(*with_extra)
        self.built()
        # What the build made a little older, and the file changed between it and now.
        made, later = time.time() - 50, time.time() - 20
        for folder, _, names in os.walk(self.path("obj")):
            for name in names:
                os.utime(os.path.join(folder, name), (made, made))
        os.utime(self.path("counter"), (made, made))
        if what == "a source into the tree":
            self.edit_tree(*with_extra)
        elif what == "a source out of the tree":
            self.edit_tree(b"\tsrc\\extra.c", None)
        elif what == "that source back, its object newer":
            self.edit_tree(b"\tsrc\\extra.c", None)
            self.built()
            self.edit_tree(*with_extra)
        elif what == "a header":
            os.utime(self.path("src/util/count.h"), (later, later))
        elif what == "a source":
            os.utime(self.path("lib/old.C"), (later, later))

    def test_make_n_q_t_s_tell_the_truth_for_every_change(self):
        # make -q exits 1 exactly when make would do something, make -n shows
        # what it would do, and neither changes a file; make -s prints
        # nothing; make -t leaves a folder that the next make builds from.
        compiles = r" -c -o (\S+) "
        for what, args, objects, links in self.CHANGES:
            with self.subTest(what):
                self.built_then_changed(what)
                stamps = self.stamps()
                asked = self.make("-q", *args)
                self.assertEqual((asked.returncode, asked.stdout), (1 if objects or links else 0, ""))
                shown = self.built("-n", "V=1", *args).stdout
                self.assertEqual(self.stamps(), stamps)
                done = self.built("V=1", *args).stdout
                self.assertEqual(sorted(re.findall(compiles, done)), sorted(objects))
                self.assertEqual("-o counter @obj/objects.rsp" in done, links)
                self.assertEqual(sorted(re.findall(compiles, shown)), sorted(objects))
                self.assertEqual("-o counter @obj/objects.rsp" in shown, links)
                self.assertEqual(self.make("-q", *args).returncode, 0)

                self.built_then_changed(what)
                self.assertEqual(self.built("-s", *args).stdout, "")
                self.assertEqual(self.make("-q", *args).returncode, 0)

                self.built_then_changed(what)
                self.built("-t", *args)
                self.built(*args)
                self.assertEqual(self.make("-q", *args).returncode, 0)
                self.assertEqual(self.run_program(self.path("counter")), "3 42\n")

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

    def test_entries_make_cannot_take_stop_it_before_anything_compiles(self):
        for entry, message in (
                (b"\tlib\\ring buffer.c", "srclist: the entry '.\\lib\\ring buffer.c' of counter.ppr has a blank in "
                                          "its name, and make cannot take blanks in file names; rename it"),
                (b"    lib\\ring.c", "srclist: the entry '.\\    lib\\ring.c' of counter.ppr starts with blanks: a "
                                     "project tree is indented with tabs, and blanks belong to the name; indent it "
                                     "with tabs")):
            with self.subTest(entry):
                shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
                self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n" + entry)
                result = self.make()
                self.assertNotEqual(result.returncode, 0)
                # srclist's line, then make's.
                self.assertEqual(result.stderr.splitlines()[0], message)
                self.assertIn(" could not list the sources of counter.ppr.  Stop.", result.stderr.splitlines()[-1])
                self.assertEqual(self.compiled(result), [])

    def fragment_alone(self, *with_it):
        """A copy of the fragment in a folder of its own, with the files
        `with_it` beside it, and the project's Makefile including it."""
        alone = os.path.join(self.root, "fragment")
        os.makedirs(alone)
        shutil.copy(os.path.join(self.layout, "share", "srclist", "srclist.mk"), alone)
        for name in with_it:
            shutil.copy(os.path.join(self.layout, name), alone)
        self.write("Makefile", self.snippet().replace("$(SRCLIST_HOME)/share/srclist/srclist.mk",
                                                      alone + "/srclist.mk"))
        return alone

    def test_srclist_beside_the_fragment_or_on_the_path(self):
        # A copy of srclist.mk with srclist beside it.
        self.fragment_alone("bin/srclist")
        self.built()
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        # srclist on the PATH, in a folder with a blank.
        self.built("clean")
        os.remove(os.path.join(self.root, "fragment", "srclist"))
        tools = os.path.join(self.root, "my tools")
        os.makedirs(tools)
        shutil.copy(os.path.join(self.layout, "bin", "srclist"), tools)
        self.built(env=dict(self.env, PATH=tools + ":/usr/bin:/bin"))
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")

    def test_srclist_that_cannot_be_found_stops_make_in_one_line(self):
        alone = self.fragment_alone()
        above = os.path.dirname(self.root)
        for args, message in (
                ((), "srclist is neither beside srclist.mk (in %s, %s/bin or %s) nor on the PATH; install it there, "
                     "or name it with SRCLIST=path/to/srclist" % (alone, above, above)),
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
        # Cleaning needs no srclist.
        os.makedirs(self.path("obj/src"))
        self.write("obj/compile.flags", "cc -MMD -MP\n")
        self.built("srclist-clean")
        self.assertFalse(os.path.exists(self.path("obj")))
        self.built("clean")

    def test_a_failing_srclist_stops_make_with_its_message(self):
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t\t")
        # srclist's own line, then make's, naming the program by its own
        # path: beside the fragment, or where the PATH has it.
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        shutil.copy(os.path.join(self.layout, "bin", "srclist"), tools)
        for args, env, program in (((), None, self.layout + "/bin/srclist"),
                                   (("SRCLIST=srclist",), dict(self.env, PATH=tools + ":/usr/bin:/bin"),
                                    tools + "/srclist")):
            with self.subTest(program):
                result = self.make(*args, env=env)
                self.assertNotEqual(result.returncode, 0)
                lines = result.stderr.splitlines()
                self.assertEqual(lines[0], "Invalid pspad project file")
                self.assertEqual(lines[1].split(": *** ", 1)[1], "%s could not list the sources of counter.ppr."
                                 "  Stop." % program)
                self.assertFalse(os.path.exists(self.path("counter")))

    def test_two_project_files_in_one_makefile(self):
        # A boot loader and an application, each from its own tree, as the README shows.
        with open(self.path("counter.ppr"), "rb") as f:
            tree = f.read()
        with open(self.path("boot.ppr"), "wb") as f:
            f.write(tree.replace(b"\tlib\\old.C\r\n", b""))
        with open(README) as f:
            two = re.search(r"```make\n(SRCLIST_PROJECT = boot.ppr\n.*?)```", f.read(), re.S).group(1)
        shutil.copy(self.path("counter.ppr"), self.path("app.ppr"))
        self.write("Makefile", DATABASE_LINE + two + """
boot: $(BOOT_OBJECTS) $(BOOT_OBJECTS_FILE)
\tcp $(BOOT_OBJECTS_FILE) $@

counter: $(APP_OBJECTS) $(APP_OBJECTS_FILE)
\t$(CC) -o $@ @$(APP_OBJECTS_FILE)
""")
        result = self.built("boot", "counter")
        self.assertEqual(result.stderr, "")
        boot_objects = [o.replace("obj/", "obj/boot/") for o in OBJECTS if "old" not in o]
        with open(self.path("boot")) as f:
            self.assertEqual(f.read().split(), boot_objects)
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        self.assertTrue(os.path.exists(self.path("obj/app/lib/old.C.o")))
        # One database, of both trees.
        with open(self.path("compile_commands.json")) as f:
            self.assertEqual([entry["command"].split()[-2] for entry in json.load(f)],
                             boot_objects + [o.replace("obj/", "obj/app/") for o in OBJECTS])
        # Each change of flags compiles both trees again, also for a goal
        # that is the objects alone, not through their response file.
        self.write("Makefile", DATABASE_LINE + two + "objects: $(BOOT_OBJECTS) $(APP_OBJECTS)\n")
        for level in ("-O0", "-O1", "-O2"):
            result = self.built("objects", "CFLAGS=" + level)
            self.assertEqual(len(self.compiled(result)), len(boot_objects) + len(OBJECTS), level)
        self.built("srclist-clean")
        self.assertFalse(os.path.exists(self.path("obj/boot")) or os.path.exists(self.path("obj/app")))
        # Both in one folder would overwrite each other's list.
        self.write("Makefile", two.replace("obj/app", "obj/boot") + "all:\n")
        result = self.make()
        self.assertIn("srclist: SRCLIST_OBJDIR obj/boot is taken by an earlier include of srclist.mk; give each "
                      "project file a folder of its own", result.stderr)

    def test_stops_before_compiling_without_exactly_one_project_file(self):
        shutil.copy(self.path("counter.ppr"), self.path("second.ppr"))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("srclist: several project files in %s (counter.ppr second.ppr); name one with "
                      "SRCLIST_PROJECT" % self.project, result.stderr)
        self.assertFalse(os.path.exists(self.path("obj")))
        self.assertFalse(os.path.exists(self.path("counter")))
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


class ProjectFromAnyoneTest(MakeRuns, unittest.TestCase):
    """A project file from someone else, and what a user mistypes: each
    builds or stops with a message naming its cause, and no file is lost."""

    def refused(self, *args):
        result = self.make(*args)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)  # make's own stop, not a signal
        self.assertEqual(self.compiled(result), [])
        return result

    def test_no_entry_is_ever_code(self):
        # Each would run a command, write a file, or hand gcc an option,
        # or crash make, were it passed on; 0x91 and 0x93 are CP1252's
        # curly quotes, which the OEM conversion makes a backtick and a quote.
        # srclist's words for each are its unit table's (build_names_test.cpp).
        for entry in (b"`touch${IFS}pwned`.c", b"a&touch${IFS}pwned&.c", b"x>src\\main.c",
                      b"$(shell${IFS}touch${IFS}pwned).c", b"x.c\r@evil.c", b"uart,v2.c", b"a\x00b.c", b"a#b.c",
                      b"a%b.c", b"ab:c.c", b"a;b.c", b"a=b.c", b"a|b.c", b"\x91touch\x91.c", b"a\x93;touch;\x93.c",
                      b"x'y.c", b"B\xfcro.c"):
            with self.subTest(entry):
                shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
                self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t" + entry)
                before = harness.snapshot(self.root)
                result = self.refused()
                first = result.stderr.splitlines()[0]
                self.assertRegex(first, r"^srclist: the entry '\.\\.*' of counter\.ppr holds .*, which make cannot take")
                self.assertEqual(harness.snapshot(self.root), before)
                self.assertFalse(os.path.exists(self.path("obj")))

    def test_no_project_file_name_is_ever_code(self):
        # The one project file of the folder, as a colleague named it, or one
        # named on the command line (where make expands what the user typed):
        # its name reaches srclist whole, which refuses what make cannot take.
        for name in ("x;touch${IFS}pwned;.ppr", "R&D.ppr", "it's.ppr", "$(shell${IFS}touch${IFS}pwned).ppr",
                     "board,@evil.rsp.ppr", "a`touch${IFS}pwned`.ppr"):
            with self.subTest(name):
                os.rename(self.path("counter.ppr"), self.path(name))
                try:
                    before = harness.snapshot(self.root)
                    for args in ((), ("SRCLIST_PROJECT=" + name,)) if "$" not in name else ((),):
                        result = self.refused(*args)
                        self.assertRegex(result.stderr, r"^srclist: the project file '.*' holds ")
                        self.assertEqual(harness.snapshot(self.root), before)
                finally:
                    os.rename(self.path(name), self.path("counter.ppr"))

    def test_objects_folders_the_fragment_did_not_make_lose_nothing(self):
        above = os.path.dirname(self.project)
        # One that holds dotfiles alone (.keep, as a repository keeps a folder) too.
        os.makedirs(self.path("kept"))
        self.write("kept/.keep", "")
        for folder in ("src", ".", "..", self.project, above, "kept"):
            with self.subTest(folder):
                before = harness.snapshot(self.root)
                result = self.refused("SRCLIST_OBJDIR=" + folder)
                self.assertIn("*** srclist: SRCLIST_OBJDIR %s holds files but no compile.flags, so srclist.mk did not "
                              "make it" % folder, result.stderr)
                self.built("clean", "SRCLIST_OBJDIR=" + folder)
                self.assertEqual(harness.snapshot(self.root), before)
        # One with a blank is two words to make (or three): nothing of either
        # is made or removed; an empty one names no folder.
        os.makedirs(os.path.join(above, "fan"))
        before = harness.snapshot(self.root)
        for goal in ("all", "clean"):
            for value, says in (("%s/fan ctl" % above, "has a blank"), ("%s/fan a b" % above, "has a blank"),
                                ("", "is empty")):
                result = self.refused(goal, "SRCLIST_OBJDIR=" + value)
                self.assertIn("*** srclist: SRCLIST_OBJDIR '%s' %s, which make cannot take" % (value, says),
                              result.stderr)
        self.assertEqual(harness.snapshot(self.root), before)
        self.assertTrue(os.path.isdir(os.path.join(above, "fan")))
        # A new folder, and an empty one, are the fragment's: built, cleaned away.
        os.makedirs(self.path("empty"))
        for folder in ("build/objects", "empty"):
            self.built("SRCLIST_OBJDIR=" + folder)
            self.built("clean", "SRCLIST_OBJDIR=" + folder)
            self.assertFalse(os.path.exists(self.path(folder)))

    def test_objects_it_did_not_compile_are_compiled_again(self):
        # build.bat's record in obj\, as it leaves it: every source again.
        self.built()
        self.write("obj/compile.flags", "build.bat\n")
        result = self.built()
        self.assertIn(CHANGED, result.stdout)
        self.assertEqual(self.compiled(result), SOURCES)
        # Objects without any record are not trusted either.
        os.remove(self.path("obj/compile.flags"))
        result = self.refused()
        self.assertIn("SRCLIST_OBJDIR obj holds files but no compile.flags", result.stderr)

    def test_the_objects_folder_is_data_never_code(self):
        # A built project's obj/ as a colleague's zip or a repository may
        # bring it: whatever a file there holds, no make runs it, and an
        # object whose dependency file holds more than gcc writes is
        # compiled again (which writes the file anew).
        pwn = "$(shell touch pwned)"
        for name, text in (("obj/src/main.c.d", "obj/src/main.c.o: %s\n" % pwn),
                           ("obj/src/main.c.d", "obj/src/main.c.o: src/main.c ; touch pwned\n"),
                           ("obj/src/main.c.d", "obj/src/main.c.o: CC = touch\n"),
                           ("obj/src/main.c.d", "obj/src/main.c.o: src/main.c\n\ttouch pwned\n"),
                           ("obj/src/main.c.d", "define x\n%s\nendef\n" % pwn),
                           ("obj/src/main.c.d", ".ONESHELL .POSIX:\nobj/src/main.c.o: a\\\n"),
                           ("obj/compile.flags", pwn), ("obj/compile.done", pwn), ("obj/objects.rsp", pwn)):
            with self.subTest(name=name, text=text):
                if os.path.exists(self.path("pwned")):
                    os.remove(self.path("pwned"))
                self.built("clean")
                self.built()
                self.write(name, text)
                result = self.built()
                self.assertFalse(os.path.exists(self.path("pwned")))
                if name.endswith(".d"):
                    self.assertIn("./src/main.c", self.compiled(result))
                self.assertEqual(self.make("-q").returncode, 0)
                self.assertEqual(self.run_program(self.path("counter")), "3 42\n")

    def test_no_link_in_the_objects_folder_is_written_through(self):
        # Links that came in with obj/: to a file of the user's, to none (a
        # write would make it), and a folder to one outside. Then every
        # source edited and the flags changed, so that everything is written
        # again: each make builds, or stops naming the link, and writes no
        # file outside the objects folder.
        for name, target in (("obj/src/main.c.d", "../../mine.txt"), ("obj/src/main.c.o", "../../made.txt"),
                             ("obj/compile.done", "../made.txt"), ("obj/objects.rsp", "../mine.txt"),
                             ("obj/compile.flags", "../made.txt"), ("obj/src", "../elsewhere"),
                             ("obj/src/util", "../../elsewhere")):
            with self.subTest(name):
                self.write("mine.txt", "mine\n")
                shutil.rmtree(self.path("elsewhere"), ignore_errors=True)
                os.makedirs(self.path("elsewhere"))
                if os.path.lexists(self.path("made.txt")):
                    os.remove(self.path("made.txt"))
                if os.path.exists(self.path("obj")):
                    self.built("clean")
                self.built()
                if os.path.isdir(self.path(name)) and not os.path.islink(self.path(name)):
                    shutil.rmtree(self.path(name))
                elif os.path.lexists(self.path(name)):
                    os.remove(self.path(name))
                os.symlink(target, self.path(name))
                later = time.time() + 5
                for source in SOURCES:
                    os.utime(self.path(source), (later, later))
                before = harness.snapshot(self.root, (os.path.join("counter", "obj"), os.path.join("counter", "counter")))
                result = self.make("CFLAGS=-O0 -Isrc")
                if result.returncode != 0:
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    self.assertIn("through a symbolic link, which the build would write through; remove the folder",
                                  result.stderr)
                self.assertEqual(harness.snapshot(self.root, (os.path.join("counter", "obj"),
                                                              os.path.join("counter", "counter"))), before)
                self.built("clean")
                self.assertFalse(os.path.lexists(self.path("obj")))
                with open(self.path("mine.txt")) as f:
                    self.assertEqual(f.read(), "mine\n")
                self.assertFalse(os.path.exists(self.path("made.txt")))
                self.assertEqual(os.listdir(self.path("elsewhere")), [])

    def test_settings_as_a_windows_user_types_them(self):
        # Backslashes in every path setting, the project file by a path
        # that leaves the folder and comes back.
        os.makedirs(self.path("out"))
        settings = ("SRCLIST_PROJECT=..\\%s\\counter.ppr" % os.path.basename(self.project),
                    "SRCLIST_OBJDIR=obj\\boot", "SRCLIST_COMPILE_COMMANDS=out\\cc.json")
        before = set(os.listdir(self.project))
        self.built(*settings)
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")
        self.assertEqual(set(os.listdir(self.project)) - before, {"obj", "counter"})
        self.assertEqual(os.listdir(self.path("obj")), ["boot"])
        with open(self.path("out/cc.json")) as f:
            self.assertEqual(len(json.load(f)), len(SOURCES))
        self.assertEqual(self.make("-q", *settings).returncode, 0)
        self.built("clean", *settings)
        self.assertFalse(os.path.exists(self.path("obj/boot")))

    def test_two_sources_never_share_an_object(self):
        # Pairs whose objects were once one name (.. written __, a colon
        # dropped): each source is compiled to an object of its own, and
        # each object is under obj/.
        pairs = ((b"..\\twin.c", "../twin.c", b"__\\twin.c", "__/twin.c"),
                 (b"lib\\a..b.c", "lib/a..b.c", b"lib\\a__b.c", "lib/a__b.c"),
                 (b"..\\u.c", "../u.c", b"_p\\u.c", "_p/u.c"))
        entries = b""
        for n, (first, first_file, second, second_file) in enumerate(pairs):
            entries += b"\r\n\t" + first + b"\r\n\t" + second
            for m, name in enumerate((first_file, second_file)):
                os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
                self.write(name, "int twin_%d_%d(void);\nint twin_%d_%d(void) { return 0; }\n" % (n, m, n, m))
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C" + entries)
        self.built()
        with open(self.path("obj/objects.rsp")) as f:
            objects = f.read().split()
        self.assertEqual(len(set(objects)), len(SOURCES) + 6, objects)
        for name in objects:
            self.assertTrue(os.path.abspath(self.path(name)).startswith(self.path("obj") + os.sep), name)
        symbols = subprocess.run(["nm", *objects], cwd=self.project, capture_output=True, text=True).stdout
        self.assertEqual(len(set(re.findall(r"twin_\d_\d", symbols))), 6, symbols)
        self.assertEqual(self.make("-q").returncode, 0)

    def test_common_mistakes_name_their_cause(self):
        os.rename(self.path("counter.ppr"), self.path("my board.ppr"))
        self.assertIn("*** srclist: the project file 'my board.ppr' has a blank in its name or folder, which make "
                      "cannot take; rename it", self.refused().stderr)
        os.rename(self.path("my board.ppr"), self.path("counter.ppr"))
        for entry, message in (
                (b"C:\\lib\\crc.c", "srclist: the entry 'C:\\lib\\crc.c' of counter.ppr names a drive, which "
                                     "this system has not; save the project with relative paths (pspad's project "
                                     "settings)"),
                (b"C:\\My Projects\\crc.c", "srclist: the entry 'C:\\My Projects\\crc.c' of counter.ppr has a "
                                             "blank in its name, and make cannot take blanks in file names; save the "
                                             "project with relative paths (pspad's project settings)"),
                (b"lib\\gone.c", "srclist: the entry './lib/gone.c' of counter.ppr names no file; add the file, or "
                                  "take it out of the project's tree")):
            with self.subTest(entry):
                shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
                self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t" + entry)
                self.assertIn(message, self.refused().stderr)
        # A project file that is not there: srclist's line, and make's.
        lines = self.refused("SRCLIST_PROJECT=nope.ppr").stderr.splitlines()
        self.assertEqual(lines[0], "Couldn't open file for reading: nope.ppr")
        self.assertIn(" could not list the sources of nope.ppr.  Stop.", lines[1])
        # No tree at all, or one cut short: srclist says what the file lacks, and make stops.
        for text in ("[Project]\r\nName=counter\r\n", "[Project tree]\r\ncounter\r\n\tsrc\\main.c\r\n"):
            self.write("counter.ppr", text)
            lines = self.refused().stderr.splitlines()
            self.assertRegex(lines[0], r"^srclist: counter.ppr (holds no \[Project tree\]|ends inside its \[Project tree\])")
            self.assertIn(" could not list the sources of counter.ppr.  Stop.", lines[1])
        # SRCLIST_HOME unset, quoted, or with a blank after it (as cmd.exe's
        # set X=... & make leaves it): the snippet's own line says so.
        for home in ("", '"%s"' % self.layout, self.layout + " "):
            result = self.run_tool(["make", "-C", self.project, "SRCLIST_HOME=" + home])
            self.assertIn("*** SRCLIST_HOME is '%s', which holds no share/srclist/srclist.mk; set it, without "
                          "quotes or blanks, to the folder srclist was unzipped or installed to" % home, result.stderr)


def with_shell_tools(project, layout, tools):
    """The shell scripts `tools` ("cc" and "link", by name) in `project`, and
    a Makefile that compiles its tree with ./cc and links with ./link."""
    for name, script in tools.items():
        path = os.path.join(project, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + script)
        os.chmod(path, 0o755)
    with open(os.path.join(project, "Makefile"), "w") as f:
        f.write("CC = ./cc\ninclude %s/share/srclist/srclist.mk\n"
                "app: $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)\n\t@./link $(SRCLIST_OBJECTS_FILE)\n" % layout)


class TwoMakesTest(harness.LaidOut, unittest.TestCase):
    """Two makes of one project at once (a build from the editor beside one
    in a terminal), round after round, the tree or the flags changing between
    rounds: each links every object of the tree, or stops with a message,
    and one that ends well says nothing."""
    LAYOUT = "install"
    SOURCES = 3000
    ROUNDS = int(os.environ.get("SRCLIST_RACE_ROUNDS", "12"))

    def setUp(self):
        self.project = os.path.join(harness.temporary_folder(self, "srclist-race-"), "race")
        os.makedirs(os.path.join(self.project, "src"))
        for n in range(self.SOURCES):
            open(os.path.join(self.project, "src", "f%04d.c" % n), "w").close()
        # A compiler that only writes its object, and a link that counts the
        # objects of the response file, each of which must be there.
        tools = {"cc": 'while [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done; : > "$out"\n',
                 "link": 'n=0; for o in $(cat "$1"); do [ -f "$o" ] || { echo "no $o" >&2; exit 1; }; n=$((n+1)); '
                         'done; echo "linked $n"\n'}
        with_shell_tools(self.project, self.layout, tools)

    def write_tree(self, count):
        with open(os.path.join(self.project, "race.ppr"), "wb") as f:
            f.write(b"[Project tree]\r\nrace\r\n" + b"".join(b"\tsrc\\f%04d.c\r\n" % n for n in range(count)) +
                    b"[Open project files]\r\n")

    def test_each_links_the_whole_tree_or_stops_with_a_message(self):
        for round_ in range(self.ROUNDS):
            count = self.SOURCES if round_ % 2 == 0 else self.SOURCES * 2 // 3
            self.write_tree(count)
            flags = "CPPFLAGS=-DROUND=%d" % (round_ // 3)
            makes = [subprocess.Popen(["make", "-C", self.project, "--no-print-directory", "-s", "-j4", flags],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(2)]
            for make in makes:
                out, err = make.communicate(timeout=300)
                with self.subTest(round=round_):
                    self.assertGreaterEqual(make.returncode, 0, "make died of a signal: " + err)
                    if make.returncode == 0:
                        self.assertEqual((out.split(), err), (["linked", str(count)], ""))
                    else:
                        self.assertNotEqual(err.strip(), "")


class TwoCommandsTest(harness.LaidOut, unittest.TestCase):
    """Two makes of one objects folder at once with different compile
    commands, one of them held in a compile until the other has built: the
    record never vouches for an object compiled otherwise, and each make
    links objects of its own command or stops with a message."""
    LAYOUT = "install"
    OTHER = "srclist: another make wrote another compile command to obj/compile.flags while this one compiled"

    def setUp(self):
        self.project = os.path.join(harness.temporary_folder(self, "srclist-two-"), "two")
        os.makedirs(os.path.join(self.project, "src"))
        for name in ("a", "b"):
            open(os.path.join(self.project, "src", name + ".c"), "w").close()
        with open(os.path.join(self.project, "two.ppr"), "wb") as f:
            f.write(b"[Project tree]\r\ntwo\r\n\tsrc\\a.c\r\n\tsrc\\b.c\r\n[Open project files]\r\n")
        # A compiler that writes its -D flag as the object, and that, when
        # HOLD names a file and the source is HOLD_ON, says so (HOLD.held)
        # and waits until the file is gone; a link that prints what it links.
        tools = {"cc": 'for a; do case $a in -D*) flag=$a;; esac; done\n'
                       'while [ $# -gt 1 ]; do [ "$1" = -o ] && out=$2; shift; done\n'
                       'if [ -n "$HOLD" ] && [ "$1" = "$HOLD_ON" ]; then\n'
                       '  : > "$HOLD.held"; while [ -e "$HOLD" ]; do sleep 0.05; done\nfi\n'
                       'echo "$flag" > "$out"\n',
                 "link": 'for o in $(cat "$1"); do cat "$o"; done\n'}
        with_shell_tools(self.project, self.layout, tools)
        self.hold = os.path.join(self.project, "hold")

    def make(self, flavour, *args, **env):
        return subprocess.Popen(["make", "-C", self.project, "--no-print-directory", "-s", "CPPFLAGS=-DF=%d" % flavour,
                                 *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=dict(os.environ, **env))

    def finished(self, make):
        out, err = make.communicate(timeout=60)
        return make.returncode, out.split(), err

    def held(self, flavour, source, *args):
        """make of `flavour`, held as it compiles `source`."""
        open(self.hold, "w").close()
        make = self.make(flavour, *args, HOLD=self.hold, HOLD_ON=source)
        deadline = time.time() + 60
        while not os.path.exists(self.hold + ".held"):
            if make.poll() is not None:
                self.fail("the held make ended: %s" % (make.communicate(),))
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        os.remove(self.hold + ".held")
        return make

    def test_a_compile_that_ends_after_another_command_began(self):
        # A source edited, and its make held in that compile while a make
        # with other flags builds everything: that one links its own objects;
        # the held one, once its compile ends, stops, and the record
        # vouches for nothing.
        self.assertEqual(self.finished(self.make(1)), (0, ["-DF=1", "-DF=1"], ""))
        harness.backdate(self.project)
        os.utime(os.path.join(self.project, "src", "a.c"))
        held = self.held(1, "./src/a.c")
        self.assertEqual(self.finished(self.make(2)), (0, ["-DF=2", "-DF=2"], ""))
        os.remove(self.hold)
        status, out, err = self.finished(held)
        self.assertEqual((status != 0, out), (True, []), err)
        self.assertIn(self.OTHER, err)
        self.assertEqual(self.finished(self.make(2, "-q"))[0], 1)
        self.assertEqual(self.finished(self.make(2)), (0, ["-DF=2", "-DF=2"], ""))


class DatabaseTest(UserProject, unittest.TestCase):
    """The compilation database, asked for by one line of the Makefile, in
    a folder with a blank, with a compiler named by a path with a blank and
    defines that make's shell unquotes."""

    def setUp(self):
        super().setUp()
        self.project = os.path.join(self.root, "my proj")
        os.rename(os.path.join(self.root, "counter"), self.project)
        tools = os.path.join(self.root, "my tools")
        os.makedirs(tools)
        os.symlink(shutil.which("cc", path=self.env["PATH"]), os.path.join(tools, "cc"))
        self.edit_tree(b"\tsrc\\main.c", b"\tsrc\\main.c\r\n\tsrc\\strings.c")
        self.write("src/strings.c", STRINGS_C)
        with open(os.path.join(PROJECT, "Makefile")) as f:
            snippet = f.read()
        self.write("Makefile", 'CC = "%s/cc"\n' % tools + DEFINES_LINE + DATABASE_LINE + snippet)

    def make(self, *args):
        result = self.run_tool(["make", "-C", self.project, "--no-print-directory",
                                "SRCLIST_HOME=" + self.layout, *args])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def database(self, name="compile_commands.json"):
        with open(self.path(name)) as f:
            return json.load(f)

    def test_only_when_asked(self):
        with open(os.path.join(PROJECT, "Makefile")) as f:
            self.write("Makefile", f.read())
        self.edit_tree(b"\tsrc\\strings.c", None)
        self.make()
        found = [name for _, _, names in os.walk(self.project) for name in names if name.endswith(".json")]
        self.assertEqual(found, [])

    def test_holds_each_compile_as_the_compiler_gets_it(self):
        result = self.make("V=1")
        commands = [line for line in result.stdout.splitlines() if " -c -o " in line]
        entries = self.database()
        self.assertEqual([entry["file"] for entry in entries], SOURCES[:1] + ["./src/strings.c"] + SOURCES[1:])
        self.assertEqual({entry["directory"] for entry in entries}, {self.project})
        # The very commands that make ran, which a Unix shell runs again.
        self.assertEqual([entry["command"] for entry in entries], commands)
        for entry in entries:
            os.remove(os.path.join(entry["directory"], entry["command"].split(" -o ")[1].split()[0]))
            run = subprocess.run(["sh", "-c", entry["command"]], cwd=entry["directory"], capture_output=True,
                                 text=True)
            self.assertEqual(run.returncode, 0, entry["command"] + run.stderr)
        self.assertEqual(self.run_program(self.path("counter")), "3 42\n")

    def test_code_tools_read_the_defines_and_languages_the_compiler_got(self):
        harness.need_programs(self, "clang-check")
        self.make()
        # strings.c holds only with the defines as make's shell gave them;
        # lib/old.C is C ("new" is a name there) only by the database's -x c.
        for source in ("src/strings.c", "lib/old.C"):
            result = self.run_tool(["clang-check", "-p", self.project, self.path(source)])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The backslashes kept, as make's shell does not keep them: the tool fails.
        with open(self.path("compile_commands.json")) as f:
            text = f.read()
        self.assertIn('-DVERSION=\\\\\\"1.0\\\\\\"', text)
        with open(self.path("compile_commands.json"), "w") as f:
            f.write(text.replace('-DVERSION=\\\\\\"1.0\\\\\\"', '-DVERSION=\\\\\\\\\\\\\\"1.0\\\\\\\\\\\\\\"'))
        result = self.run_tool(["clang-check", "-p", self.project, self.path("src/strings.c")])
        self.assertNotEqual(result.returncode, 0)

    def test_follows_the_tree_and_the_flags_and_only_them(self):
        self.make()
        written = os.stat(self.path("compile_commands.json")).st_mtime_ns
        time.sleep(0.01)
        self.make()
        self.assertEqual(os.stat(self.path("compile_commands.json")).st_mtime_ns, written)
        self.add_source()
        self.make()
        self.assertEqual([entry["file"] for entry in self.database()],
                         ["./src/main.c", "./src/strings.c", "./src/util/count.c", "./src/util/twice.c"] + SOURCES[2:])
        self.make("CFLAGS=-O0 -Isrc")
        self.assertTrue(all(" -O0 -Isrc " in entry["command"] for entry in self.database()))

    def test_left_alone_at_every_tree_size_and_its_folder_named(self):
        # Trees of 1 to 40 sources, compiled by a stand-in that makes each
        # object: a make after the one that wrote the database leaves it be.
        fake = os.path.join(self.root, "fake-cc")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\nwhile [ "$1" != -o ]; do shift; done\n: > "$2"\n')
        os.chmod(fake, 0o755)
        self.write("Makefile", DATABASE_LINE + "CC = " + fake + "\n" +
                   "include $(SRCLIST_HOME)/share/srclist/srclist.mk\nall: $(SRCLIST_OBJECTS_FILE)\n")
        rewritten = []
        for count in range(1, 41):
            names = ["src/s%d.c" % n for n in range(count)]
            for name in names:
                self.write(name, "")
            self.write("counter.ppr", "[Project tree]\r\ncounter\r\n" +
                       "".join("\t%s\r\n" % name.replace("/", "\\") for name in names) + "[Other]\r\n")
            self.make()
            written = os.stat(self.path("compile_commands.json")).st_mtime_ns
            self.assertEqual(len(self.database()), count)
            self.assertIn("Nothing to be done", self.make().stdout)
            if os.stat(self.path("compile_commands.json")).st_mtime_ns != written:
                rewritten.append(count)
        self.assertEqual(rewritten, [])
        # Asked for in a folder that is not there: named, before anything is made.
        result = self.run_tool(["make", "-C", self.project, "SRCLIST_HOME=" + self.layout,
                                "SRCLIST_COMPILE_COMMANDS=out/compile_commands.json"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("*** srclist: SRCLIST_COMPILE_COMMANDS names out/compile_commands.json, in a folder that is "
                      "not there; make the folder out/, or name another", result.stderr)

    def test_is_utf8_json_or_not_written(self):
        # A folder in UTF-8 stands in it as it is; one that is no UTF-8 text
        # gets no database, and the one written before goes.
        for name, written in (("José's (1),$x#", True), (os.fsdecode(b"proj \xe9"), False),
                              (os.fsdecode(b"ctl \x01"), False)):
            with self.subTest(name):
                folder = os.path.join(self.root, name)
                os.rename(self.project, folder)
                self.project = folder
                result = self.run_tool(["make", "-C", self.project, "--no-print-directory",
                                        "SRCLIST_HOME=" + self.layout], errors="replace")
                self.assertEqual(result.returncode, 0, result.stderr)
                if written:
                    with open(self.path("compile_commands.json"), encoding="utf-8") as f:
                        self.assertEqual({entry["directory"] for entry in json.load(f)}, {self.project})
                else:
                    self.assertIn("srclist: no compilation database: the folder make runs in, ", result.stderr)
                    self.assertIn(", is not UTF-8 text, and the database is UTF-8; build from a folder whose path "
                                  "is ASCII", result.stderr)
                    self.assertFalse(os.path.exists(self.path("compile_commands.json")))

    def test_flags_it_cannot_hold_leave_no_database(self):
        # A control character or a byte that is no UTF-8 in the flags: no
        # database, and make says why; a tab is JSON's \t.
        self.make()
        for flags, written in (("-DX=\x01", False), ("-DX=\x1b[2J", False), ("-DX=\udcff", False),
                               ("-DX=1\t-DY=2", True)):
            with self.subTest(flags):
                result = self.run_tool(["make", "-C", self.project, "--no-print-directory", "SRCLIST_HOME=" +
                                        self.layout, "-n", "CFLAGS=" + flags], errors="replace")
                self.assertEqual(result.returncode, 0, result.stderr)
                result = self.run_tool(["make", "-C", self.project, "--no-print-directory", "SRCLIST_HOME=" +
                                        self.layout, "CFLAGS=" + flags], errors="replace")
                self.assertEqual(result.returncode, 0, result.stderr)
                if written:
                    self.assertTrue(all("-DX=1\t-DY=2" in entry["command"] for entry in self.database()))
                else:
                    self.assertIn("srclist: no compilation database: the compile command, ", result.stderr)
                    self.assertIn("which the database cannot hold; take it out of the flags", result.stderr)
                    self.assertFalse(os.path.exists(self.path("compile_commands.json")))

    def test_code_tools_find_it_as_the_readme_says(self):
        # The Makefile line the README shows, and each tool's command as it
        # shows it, run at the top of the project.
        harness.need_programs(self, "clangd", "clang-tidy", "cppcheck")
        with open(README) as f:
            section = f.read().split("### Code tools: the compilation database\n", 1)[1].split("\n### ", 1)[0]
        line = re.search(r"```make\n(SRCLIST_COMPILE_COMMANDS = .*\n)```", section).group(1)
        with open(os.path.join(PROJECT, "Makefile")) as f:
            snippet = f.read()
        self.write("Makefile", 'CC = "%s/cc"\n' % os.path.join(self.root, "my tools") + DEFINES_LINE + line + snippet)
        self.make()
        commands = [shlex.split(command) for command in re.findall(r"^- [\w-]+: `([\w-]+ [^`]+)`", section, re.M)]
        self.assertEqual([command[0] for command in commands], ["clang-tidy", "cppcheck"])
        # clangd, which the editor starts, as it checks a file by itself.
        commands.append(["clangd", "--check=lib/old.C"])
        for command in commands:
            with self.subTest(command[0]):
                result = self.run_tool(command, cwd=self.project)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                if command[0] == "clangd":
                    self.assertIn("All checks completed, 0 errors", result.stdout + result.stderr)

if __name__ == "__main__":
    sys.exit(harness.main(FragmentTest, ProjectFromAnyoneTest, TwoMakesTest, TwoCommandsTest, DatabaseTest))
