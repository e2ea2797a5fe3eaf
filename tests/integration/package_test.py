#!/usr/bin/env python3
"""The CMake package in a user's own small project (user_project/), from what
`cmake --install` puts in a fresh prefix, or from the unzipped release with
its srclist.exe run through Wine.

  package_test.py --build-dir build/native
  package_test.py --layout zip --build-dir build/windows --wine "env;WINEDEBUG=-all;wine"
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "user_project")
GENERATORS = ("Unix Makefiles", "Ninja")


class PackageTest(harness.ProjectFolder, harness.LaidOut, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.program = os.path.join(cls.layout, "srclist.exe" if harness.OPTIONS.layout == "zip" else "bin/srclist")

    def setUp(self):
        self.root, self.project = harness.copy_of(self, PROJECT, "counter")
        self.build_dir = os.path.join(self.root, "build")
        # srclist is found beside the package, not on the PATH.
        self.env = dict(os.environ, PATH="/usr/bin:/bin")

    def run_tool(self, command, **kwargs):
        # errors="replace": under Wine, srclist.exe names a refused entry in the console's OEM page.
        return subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=300, env=self.env,
                              **kwargs)

    def configure(self, *args, prefix=None):
        return self.run_tool(["cmake", "-S", self.project, "-B", self.build_dir,
                              "-DCMAKE_PREFIX_PATH=" + (prefix or self.layout), *args])

    def build(self, *args):
        return self.assert_ok(self.run_tool(["cmake", "--build", self.build_dir, *args]))

    def assert_ok(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def assert_fails_saying(self, text, *args):
        result = self.configure(*args)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(text, " ".join(result.stderr.split()))  # CMake wraps its messages

    def counter_says(self):
        return subprocess.run([os.path.join(self.build_dir, "counter")], capture_output=True, text=True,
                              timeout=30).stdout

    def compiled(self, result):
        """The sources a build compiled, and whether it linked."""
        objects = re.findall(r"Building (?:C|ASM) object CMakeFiles/counter\.dir/(\S+)\.o", result.stdout)
        return sorted(objects), "Linking C executable counter" in result.stdout

    def test_the_readme_shows_this_cmakelists(self):
        with open(os.path.join(harness.ROOT, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(PROJECT, "CMakeLists.txt")) as f:
            self.assertTrue("```cmake\n%s```" % f.read() in readme, "the README does not show it as it stands")

    def test_finds_the_package_and_builds_the_tree(self):
        self.assert_ok(self.configure())
        self.build()
        self.assertEqual(self.counter_says(), "3 42\n")
        # The project file is a configure dependency: an edit reaches the next build.
        self.edit_tree(b"\t\tsrc\\util\\count.c", b"\t\tsrc\\util\\count.c\r\n\t\tsrc\\util\\twice.c")
        self.write("src/util/twice.c", "int twice(int n);\nint twice(int n) { return 2 * n; }\n")
        self.write("src/main.c", '#include <stdio.h>\nint twice(int n);\n'
                                 'int main(void) { printf("%d\\n", twice(21)); return 0; }\n')
        self.build()
        self.assertEqual(self.counter_says(), "42\n")

    def test_an_entry_added_or_taken_out_compiles_that_source_alone(self):
        harness.need_programs(self, "ninja")
        self.write("src/util/extra.c", "int extra;\n")
        self.write("lib/more.asm", ".text\n")
        for generator in GENERATORS:
            with self.subTest(generator):
                shutil.rmtree(self.build_dir, ignore_errors=True)
                self.assert_ok(self.configure("-G", generator))
                self.build()
                for old, new, compiled in (
                        (b"\tlib\\old.C", b"\tlib\\old.C\r\n\tsrc\\util\\extra.c", ["src/util/extra.c"]),
                        (b"\tsrc\\util\\extra.c", None, []),
                        (b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\more.asm", ["lib/more.asm"]),
                        (b"\tlib\\more.asm", None, [])):
                    self.edit_tree(old, new)
                    got, linked = self.compiled(self.build())
                    if generator == "Unix Makefiles" and b"more.asm" in old + (new or b""):
                        # An .asm source's own -x assembler is written into the
                        # target's flags.make, on which every object depends.
                        self.assertTrue(set(compiled) <= set(got) and linked, (old, new, got))
                    else:
                        self.assertEqual((got, linked), (compiled, True), (old, new))
                    self.assertEqual(self.counter_says(), "3 42\n")

    def test_each_source_gets_its_language_once_from_any_scope(self):
        # Called where the README calls it, and from a function of the user's.
        harness.need_programs(self, "ninja")
        self.write("lib/more.asm", "  .text\n")
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\more.asm")
        with open(os.path.join(PROJECT, "CMakeLists.txt")) as f:
            top = f.read()
        in_a_function = top.replace("add_executable(counter)\nsrclist_target_sources(counter)\n",
                                    "function(program name)\n  add_executable(${name})\n"
                                    "  srclist_target_sources(${name})\nendfunction()\nprogram(counter)\n")
        self.assertNotEqual(in_a_function, top)
        for generator, text in ((generator, text) for generator in GENERATORS for text in (top, in_a_function)):
            with self.subTest(generator=generator, in_a_function=text != top):
                self.write("CMakeLists.txt", text)
                shutil.rmtree(self.build_dir, ignore_errors=True)
                self.assert_ok(self.configure("-G", generator))
                result = self.build("-v")
                self.assertEqual(self.counter_says(), "3 42\n")
                commands = {line.split()[-1]: line for line in result.stdout.splitlines() if " -c " in line}
                for source, language in (("lib/old.C", "-x c"), ("lib/more.asm", "-x assembler"),
                                         ("lib/plain.s", None), ("lib/zero.S", None), ("src/main.c", None)):
                    command = commands[os.path.join(self.project, source)]
                    self.assertEqual(command.count(" -x"), 1 if language else 0, command)
                    if language:
                        self.assertIn(" %s " % language, command)

    def test_the_package_has_the_programs_version(self):
        major, minor, _ = (int(n) for n in harness.OPTIONS.version.split("."))
        self.assertEqual(self.finds(harness.OPTIONS.version, self.layout), True)
        self.assertEqual(self.finds("%d" % (major + 1), self.layout), False)
        # Later releases: a project that asks for an older minor version of
        # the same major takes it; one that asks for the next major, or for
        # the major before, does not.
        for package, wanted, found in (("%d.%d.0" % (major, minor + 1), "%d.%d" % (major, minor), True),
                                       ("%d.%d.0" % (major, minor + 1), "%d.%d" % (major, minor + 1), True),
                                       ("%d.%d.0" % (major, minor + 1), "%d.%d" % (major, minor + 2), False),
                                       ("%d.%d.0" % (major, minor + 1), "%d.0" % (major + 1), False),
                                       ("%d.0.0" % (major + 1), "%d.0" % major, False)):
            with self.subTest(package=package, wanted=wanted):
                bumped = os.path.join(self.root, "bumped")
                shutil.rmtree(bumped, ignore_errors=True)
                shutil.copytree(self.layout, bumped, symlinks=True)
                version_file = os.path.join(bumped, "lib", "cmake", "srclist", "srclistConfigVersion.cmake")
                with open(version_file) as f:
                    text = f.read()
                self.assertIn('set(PACKAGE_VERSION "%s")' % harness.OPTIONS.version, text)
                with open(version_file, "w") as f:
                    f.write(text.replace('"%s"' % harness.OPTIONS.version, '"%s"' % package))
                self.assertEqual(self.finds(wanted, bumped), found)

    def finds(self, wanted, prefix):
        with open(os.path.join(self.root, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(v NONE)\n"
                    "find_package(srclist %s CONFIG)\nmessage(STATUS \"found=${srclist_FOUND}\")\n" % wanted)
        result = self.assert_ok(self.run_tool(["cmake", "-S", self.root, "-B", self.build_dir,
                                               "-DCMAKE_PREFIX_PATH=" + prefix]))
        shutil.rmtree(self.build_dir)
        return "found=1" in result.stdout

    def test_a_tree_with_assembler_needs_ASM_in_the_project(self):
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        self.write("CMakeLists.txt", text.replace("project(counter C ASM)", "project(counter C)"))
        self.assert_fails_saying("srclist: .\\lib\\plain.s of counter.ppr is ASM source, and the project has not "
                                 "enabled ASM: add it to project() (project(NAME C ASM)), or call enable_language(ASM)")
        # Its only assembler an .asm source: the same.
        self.write("lib/more.asm", ".text\n")
        self.edit_tree(b"\t-asm\r\n\t\tlib\\plain.s\r\n\t\tlib\\zero.S", b"\tlib\\more.asm")
        self.assert_fails_saying("srclist: .\\lib\\more.asm of counter.ppr is ASM source, and the project has not "
                                 "enabled ASM")

    def test_a_project_file_in_a_subfolder(self):
        # Its sources are named from its own folder.
        firmware = self.path("fw")
        os.makedirs(firmware)
        for name in ("counter.ppr", "src", "lib"):
            os.rename(self.path(name), os.path.join(firmware, name))
        self.write("CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(counter C ASM)\n"
                                     "find_package(srclist CONFIG REQUIRED)\nadd_executable(counter)\n"
                                     "srclist_target_sources(counter PROJECT_FILE fw/counter.ppr)\n")
        self.assert_ok(self.configure())
        self.build()
        self.assertEqual(self.counter_says(), "3 42\n")

    def test_a_configure_that_found_no_srclist_finds_it_once_installed(self):
        # The package alone, with no srclist beside it nor on the PATH.
        alone = os.path.join(self.root, "alone")
        shutil.copytree(os.path.join(self.layout, "lib"), os.path.join(alone, "lib"))
        self.assert_fails_saying("srclist: srclist is neither beside this package (in %s/bin or %s) nor on the "
                                 "PATH; install it there, or name it with -DSRCLIST_EXECUTABLE=path/to/srclist"
                                 % (alone, alone), "-DCMAKE_PREFIX_PATH=" + alone)
        # Then installed beside it: the same build folder configures.
        shutil.copytree(os.path.dirname(self.program), os.path.join(alone, "bin"), symlinks=True)
        self.assert_ok(self.configure(prefix=alone))
        self.build()
        self.assertEqual(self.counter_says(), "3 42\n")

    def test_messages_for_the_program_and_the_target(self):
        for args, message in (
                (("-DSRCLIST_EXECUTABLE=/no/such/srclist",), "srclist: SRCLIST_EXECUTABLE names /no/such/srclist, "
                 "which is no program; name srclist with -DSRCLIST_EXECUTABLE=path/to/srclist"),
                (("-DSRCLIST=/no/such/srclist",), "srclist: SRCLIST names /no/such/srclist, which is no program; "
                 "name srclist with -DSRCLIST=path/to/srclist"),
                (("-DSRCLIST_EXECUTABLE=" + self.layout,), "srclist: SRCLIST_EXECUTABLE names %s, which is no "
                 "program; name srclist with -DSRCLIST_EXECUTABLE=path/to/srclist" % self.layout)):
            with self.subTest(args):
                self.assert_fails_saying(message, *args)
                shutil.rmtree(self.build_dir)
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        self.write("CMakeLists.txt", text.replace("srclist_target_sources(counter)", "srclist_target_sources(counte)"))
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(" ".join(result.stderr.split()).count("there is no target"), 1, result.stderr)
        self.assertIn("srclist_target_sources: there is no target counte; make it first, with add_executable() or "
                      "add_library()", " ".join(result.stderr.split()))

    def test_found_by_srclist_DIR_alone_with_nothing_left_in_the_callers_scope(self):
        # The package's own names stay its own; srclist::srclist is the program.
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        self.write("CMakeLists.txt", text.replace("find_package(srclist CONFIG REQUIRED)\n", """\
find_package(srclist CONFIG REQUIRED)
get_cmake_property(names VARIABLES)
list(FILTER names INCLUDE REGEX "^srclist_")
list(REMOVE_ITEM names srclist_DIR srclist_FOUND srclist_CONFIG srclist_CONSIDERED_CONFIGS
     srclist_CONSIDERED_VERSIONS srclist_VERSION srclist_VERSION_MAJOR srclist_VERSION_MINOR
     srclist_VERSION_PATCH srclist_VERSION_TWEAK srclist_VERSION_COUNT)
message(STATUS "left: [${names}]")
file(GENERATE OUTPUT program.txt CONTENT "$<TARGET_FILE:srclist::srclist>")
"""))
        config = [os.path.join(folder, name) for folder, _, names in os.walk(self.layout) for name in names
                  if name == "srclistConfig.cmake"][0]
        result = self.assert_ok(self.run_tool(["cmake", "-S", self.project, "-B", self.build_dir,
                                               "-Dsrclist_DIR=" + os.path.dirname(config)]))
        self.assertIn("-- left: []", result.stdout)
        with open(os.path.join(self.build_dir, "program.txt")) as f:
            self.assertEqual(f.read(), self.program)
        self.build()
        self.assertEqual(self.counter_says(), "3 42\n")

    def test_a_mistyped_argument_and_1_0s_name_on_the_path(self):
        with open(self.path("CMakeLists.txt")) as f:
            text = f.read()
        self.write("CMakeLists.txt", text.replace("srclist_target_sources(counter)",
                                                  "srclist_target_sources(counter PROJECT_FLIE other.ppr)"))
        self.assert_fails_saying("srclist_target_sources: unknown arguments PROJECT_FLIE;other.ppr")
        self.write("CMakeLists.txt", text)
        if harness.OPTIONS.layout != "zip":  # srclist.exe runs through a launcher
            # SRCLIST=srclist, as 1.0 took it: the program of that name on the PATH.
            tools = os.path.join(self.root, "tools")
            os.makedirs(tools)
            shutil.copy(self.program, tools)
            self.env["PATH"] = tools + ":/usr/bin:/bin"
            shutil.rmtree(self.build_dir, ignore_errors=True)
            self.assert_ok(self.configure("-DSRCLIST=srclist"))
            self.build()
            self.assertEqual(self.counter_says(), "3 42\n")
            # What a 1.0 project's find_program left in the cache when it found
            # none: srclist is then found beside the package, as without it.
            self.env["PATH"] = "/usr/bin:/bin"
            shutil.rmtree(self.build_dir, ignore_errors=True)
            self.assert_ok(self.configure("-DSRCLIST=SRCLIST-NOTFOUND"))

    def test_the_installed_readme_is_the_page_for_an_install(self):
        if harness.OPTIONS.layout == "zip":
            self.skipTest("the zip has README.txt, which the release's tests check")
        with open(os.path.join(harness.ROOT, "README.md")) as f:
            source = f.read()
        with open(os.path.join(self.layout, "share", "doc", "srclist", "README.md")) as f:
            installed = f.read()
        # Beside it, what each version changed, this one first.
        with open(os.path.join(self.layout, "share", "doc", "srclist", "CHANGES.md")) as f:
            self.assertEqual(re.findall(r"(?m)^## (.*)", f.read())[0], harness.OPTIONS.version)
        # What needs a clone, and the zip's own text, are not there; every
        # other section is, in order; a link goes to a page or a section.
        for_clone = re.findall(r"(?ms)^<!-- clone only -->\n(.*?)^<!-- end clone only -->\n", source)
        self.assertTrue(for_clone)
        for block in for_clone:
            self.assertNotIn(block, installed)
        self.assertNotIn("<!--", installed)
        kept = re.sub(r"(?ms)^<!-- clone only -->\n.*?^<!-- end clone only -->\n", "", source)
        self.assertEqual(re.findall(r"(?m)^#+ .*", installed), re.findall(r"(?m)^#+ .*", kept))
        self.assertEqual(re.findall(r"\]\((?!https?://|#)[^)]*\)", installed), [])
        # Whole for its reader: no section without text of its own, no
        # paragraph that ends at a colon, and the license it names beside it.
        sections = re.split(r"(?m)^#+ .*\n", installed)[1:]
        self.assertEqual([n for n, text in enumerate(sections) if not text.strip()], [])
        paragraphs = [p.strip() for p in re.split(r"\n\s*\n", installed) if p.strip()]
        self.assertEqual([p for p, after in zip(paragraphs, paragraphs[1:] + [""])
                          if p.endswith(":") and not after.startswith(("-", "|", "```"))], [])
        self.assertTrue(os.path.exists(os.path.join(self.layout, "share", "doc", "srclist", "LICENSE")))

    def test_srclist_through_a_launcher(self):
        # A launcher and the program, apart, and as 1.0's list in SRCLIST.
        launcher = os.path.join(self.root, "launcher")
        calls = os.path.join(self.root, "launched")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\nexec "$@"\n' % calls)
        os.chmod(launcher, 0o755)
        for args in (("-DSRCLIST_LAUNCHER=" + launcher, "-DSRCLIST_EXECUTABLE=" + self.program),
                     ("-DSRCLIST=%s;%s" % (launcher, self.program),)):
            with self.subTest(args):
                shutil.rmtree(self.build_dir, ignore_errors=True)
                if os.path.exists(calls):
                    os.remove(calls)
                self.assert_ok(self.configure(*args))
                self.build()
                self.assertEqual(self.counter_says(), "3 42\n")
                with open(calls) as f:
                    self.assertIn(self.program + " --for=cmake counter.ppr ", f.read())

    def test_messages_of_srclist_and_of_the_project_file_reach_the_user(self):
        shutil.copy(self.path("counter.ppr"), self.path("second.ppr"))
        self.assert_fails_saying("srclist: several project files in %s (counter.ppr second.ppr); name one with "
                                 "PROJECT_FILE" % self.project)
        os.remove(self.path("second.ppr"))
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t\t")
        self.assert_fails_saying("Invalid pspad project file")
        # A file without a tree, or cut short inside it: what it lacks, as make is told.
        for text, lacks in ((b"[Project]\r\nName=counter\r\n", "holds no [Project tree] line"),
                            (b"[Project tree]\r\ncounter\r\n\tsrc\\main.c\r\n", "ends inside its [Project tree]")):
            with open(self.path("counter.ppr"), "wb") as f:
                f.write(text)
            self.assert_fails_saying("srclist: counter.ppr %s" % lacks)
        os.remove(self.path("counter.ppr"))
        self.assert_fails_saying("srclist: no project file (*.ppr) in %s; name one with PROJECT_FILE" % self.project)


    def test_names_cmake_cannot_take_are_refused_as_the_fragment_refuses_them(self):
        # CMake quotes what shells make something of: such a name builds.
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\tlib\\a&b (x)#`y`.c")
        self.write("lib/a&b (x)#`y`.c", "int odd_name;\n")
        self.assert_ok(self.configure())
        self.assert_ok(self.build())
        # srclist's words for each are its unit table's (build_names_test.cpp);
        # a drive on this system the package's own.
        for entry in (b"    lib\\ring.c", b"lib\\a;b.c", b"lib\\a$(CC).c", b"Gr\xfc\xdfe.c"):
            with self.subTest(entry):
                shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
                self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\t" + entry)
                self.assert_fails_saying("srclist: the entry '.\\")
                self.assert_fails_saying("' of counter.ppr ")
        shutil.copy(os.path.join(PROJECT, "counter.ppr"), self.path("counter.ppr"))
        self.edit_tree(b"\tlib\\old.C", b"\tlib\\old.C\r\n\tC:\\lib\\crc.c")
        self.assert_fails_saying("srclist: the entry 'C:\\lib\\crc.c' of counter.ppr names a drive, which this system "
                                 "has not; save the project with relative paths (pspad's project settings)")


if __name__ == "__main__":
    sys.exit(harness.main(PackageTest))
