#!/usr/bin/env python3
"""The example's build.bat in Wine's cmd, with the stand-in toolchain."""

import os
import shutil
import subprocess
import sys
import unittest

import common
import harness
from common import ExampleCopy, TREE_SOURCES, WindowsTools, object_of, windows_path
from recipe_cases import RecipeCases


class BatchTest(WindowsTools, ExampleCopy, RecipeCases, unittest.TestCase):
    INCREMENTAL = False  # it compiles and links everything every time
    PARALLEL = None
    CLEAN_ALL = None
    OWN_LIST = True
    OBJECTS = "obj-bat"

    # What every recipe does, as the stand-in toolchain's log shows it.
    def build(self, *args):
        self.forget_calls()
        result = self.run_batch(argument=args[0] if args else None)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def linked(self):
        link = self.the_link()
        return None if link is None else [word[2:] for word in link if word.startswith("@>")]

    def settle(self):
        pass

    def run_batch(self, folder=None, argument=None, **env):
        fake = windows_path(harness.OPTIONS.fake_cc)
        # The batch file's own defaults for all that the test does not set.
        base = {k: v for k, v in os.environ.items() if k not in harness.MAKE_VARIABLES}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), **env)
        for tool in ("CC", "OBJCOPY", "SIZE"):
            env.setdefault(tool, fake)
        command = ["cmd", "/c", "build.bat"] if folder is None else ["cmd", "/c", "examples\\build.bat"]
        if argument:
            command.append(argument)
        return subprocess.run(harness.OPTIONS.wine + command, cwd=folder or self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def test_is_stored_with_cr_lf_line_ends(self):
        with open(self.path("build.bat"), "rb") as f:
            lines = f.read().split(b"\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual([n for n, line in enumerate(lines[:-1], 1) if not line.endswith(b"\r")], [])

    def assert_built_every_list_line(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = self.list_lines()
        self.assertEqual(lines, TREE_SOURCES)
        compiles, links, objcopies = self.split()
        self.assertEqual([call[-1] for call in compiles], lines)
        self.assertEqual(len(links), 1)
        link = links[0]
        self.assertIn("@obj-bat\\objects.rsp", link)
        self.assertIn("startup\\linker.ld", link)
        self.assertEqual(link[link.index("-Xlinker") + 1], "-Map=board.map")
        self.assertEqual([w[2:] for w in link if w.startswith("@>")], [object_of(line, "obj-bat") for line in lines])
        self.assertEqual(objcopies, [["-O", "ihex", "board.elf", "board.hex"]])
        # Its own folder, marked as its own, not make's obj/.
        self.assertTrue(os.path.exists(self.path("obj-bat/made-by-build.bat")))
        self.assertFalse(os.path.exists(self.path("obj")))
        # Compiles, then the link, then objcopy.
        calls = self.calls()
        self.assertEqual(calls.index(link), len(compiles))
        self.assertEqual(calls.index(objcopies[0]), len(compiles) + 1)
        self.assertTrue(os.path.exists(self.path("board.hex")))

    def test_compiles_each_listed_file_then_links_every_object(self):
        self.assert_built_every_list_line(self.run_batch())

    def test_each_source_is_compiled_as_its_extension_says(self):
        # gcc tells .s from .S only by letter case: .s is never preprocessed.
        self.add_source(b"\tlib\\plain.s", "lib/plain.s", "\t.syntax unified\n")
        result = self.run_batch()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        languages = {call[-1]: call[call.index("-x") + 1] for call in self.split()[0]}
        self.assertEqual(languages[".\\lib\\plain.s"], "assembler")
        self.assertEqual(languages[".\\startup\\crt0.S"], "assembler-with-cpp")
        self.assertEqual(languages[".\\lib\\FLASH.ASM"], "assembler")
        self.assertEqual(languages[".\\drivers\\timers\\capture.C"], "c")

    def test_runs_from_another_folder(self):
        # As the editor may run it: from the folder above, by its path.
        self.assert_built_every_list_line(self.run_batch(folder=self.root))
        self.assertFalse(os.path.exists(os.path.join(self.root, "obj")))  # everything in its own folder

    def test_tools_in_a_folder_with_blanks_and_parentheses(self):
        tools = os.path.join(self.root, "Program Files (x86)", "GNU Arm (12.2)", "bin")
        os.makedirs(tools)
        fake = os.path.join(tools, "arm-none-eabi-gcc.exe")
        shutil.copy(harness.OPTIONS.fake_cc, fake)
        self.assert_built_every_list_line(self.run_batch(CC=windows_path(fake), OBJCOPY=windows_path(fake),
                                                     SIZE=windows_path(fake)))

    def test_blanks_and_symbols_in_a_path_stay_in_one_argument(self):
        # Not a percent sign: Wine's cmd expands variables in a loop's body after
        # the loop variable, and drops it; Windows' cmd keeps it.
        entry = b"lib\\ring buffer & co (old).c"
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t" + entry)
        with open(self.path("lib/ring buffer & co (old).c"), "w") as f:
            f.write("int ring;\n")
        result = self.run_batch()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        compiles, links, _ = self.split()
        self.assertEqual(compiles[-1][-1], ".\\" + entry.decode())
        self.assertIn("@>obj-bat/lib/ring buffer & co (old).c.o", links[0])
        # The step line shows it quoted: nothing of it ran.
        self.assertIn(b'  CC      ".\\' + entry + b'"\r\n', result.stdout)

    def test_failed_compile_ends_with_status_1_and_links_nothing(self):
        result = self.run_batch(FAKE_CC_FAIL="uart.c")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        compiles, links, objcopies = self.split()
        self.assertEqual(compiles[-1][-1], ".\\drivers\\uart.c")  # and none after it
        self.assertEqual(links + objcopies, [])

    def test_failed_link_ends_with_status_1(self):
        result = self.run_batch(FAKE_CC_FAIL="board.map")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(self.split()[2], [])

    def test_failed_objcopy_ends_with_status_1(self):
        result = self.run_batch(FAKE_CC_FAIL="board.hex")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(len(self.split()[2]), 1)

    def test_the_boards_flags_unless_cflags_is_set(self):
        for env, wanted, unwanted in (({}, ("-Os", "-g"), ()), ({"CFLAGS": "-O1"}, ("-O1",), ("-Os", "-g"))):
            with self.subTest(env):
                self.forget_calls()
                result = self.run_batch(**env)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                compiles = self.split()[0]
                self.assertEqual(len(compiles), len(TREE_SOURCES))
                for call in compiles:
                    self.assertTrue(set(wanted) <= set(call), call)
                    self.assertFalse(set(unwanted) & set(call), call)
                    self.assertEqual(call[call.index("-mcpu=cortex-m3") + 1], "-mthumb")

    def test_copied_away_it_finds_srclist_through_SRCLIST_HOME(self):
        home = self.copied_away(windows=True)
        os.remove(os.path.join(self.root, "srclist.exe"))
        for value in ("", windows_path(home) + " "):  # the blank that "set X=... & build.bat" leaves
            result = self.run_batch(SRCLIST_HOME=value)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn(b'srclist: srclist.exe is neither one folder up, nor in SRCLIST_HOME ("' + value.encode() +
                          b'"), nor on the PATH; set SRCLIST_HOME, without blanks around it, to the folder srclist '
                          b"was unzipped to", result.stderr)
        # Named with quotes, as a reader may set it.
        self.assert_built_every_list_line(self.run_batch(SRCLIST_HOME='"%s"' % windows_path(home)))
        # Or on the PATH alone.
        self.forget_calls()
        self.assert_built_every_list_line(self.run_batch(SRCLIST_HOME="", WINEPATH=windows_path(home)))

    def test_a_srclist_the_user_names_comes_before_the_zips(self):
        # SRCLIST names another program (the stand-in, which logs its call).
        self.run_batch(SRCLIST=windows_path(harness.OPTIONS.fake_cc))
        self.assertEqual([call[:1] for call in self.calls()][:1], [["--for=batch"]])

    def test_the_callers_folder_stays_its_own(self):
        # setlocal: the caller's folder is its own again after build.bat.
        script = os.path.join(self.root, "caller.bat")
        with open(script, "w", newline="\r\n") as f:
            f.write("@echo off\ncall examples\\build.bat\necho after %CD%\n")
        base = {k: v for k, v in os.environ.items() if k not in harness.MAKE_VARIABLES}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), CC=windows_path(harness.OPTIONS.fake_cc),
                   OBJCOPY=windows_path(harness.OPTIONS.fake_cc), SIZE=windows_path(harness.OPTIONS.fake_cc))
        result = subprocess.run(harness.OPTIONS.wine + ["cmd", "/c", "caller.bat"], cwd=self.root, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertIn(b"after " + windows_path(self.root).encode() + b"\r\n", result.stdout,
                      result.stdout + result.stderr)

    def test_project_file_as_the_argument_or_the_one_in_the_folder(self):
        shutil.copy(self.path("board.ppr"), self.path("other.ppr"))
        result = self.run_batch()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"srclist: several project files in ", result.stderr)
        self.assertIn(b' ("board.ppr other.ppr"); name one as build.bat\'s argument', result.stderr)
        self.assertEqual(self.calls(), [])
        result = self.run_batch(argument="other.ppr")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(self.path("other.hex")))
        for name in ("board.ppr", "other.ppr"):
            os.remove(self.path(name))
        result = self.run_batch()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"srclist: no project file (*.ppr) in ", result.stderr)

    def test_source_outside_the_project_folder_is_compiled_and_linked(self):
        os.makedirs(os.path.join(self.root, "shared"))
        with open(os.path.join(self.root, "shared", "crc.c"), "w") as f:
            f.write("int shared_crc;\n")
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t..\\shared\\crc.c")
        self.built()
        self.assertEqual(self.compiled()[-1], ".\\..\\shared\\crc.c")
        self.assertEqual(self.linked()[-1], "obj-bat/_..apart/_p/shared/crc.c.o")
        # One on a drive: its object stays under obj-bat\ too, the colon written _c.
        shared = windows_path(os.path.join(self.root, "shared", "crc.c"))
        self.edit_tree(b"\t..\\shared\\crc.c", b"\t" + shared.encode())
        self.built()
        self.assertEqual(self.compiled()[-1], shared)
        self.assertEqual(self.linked()[-1], "obj-bat/_..apart/" + shared.replace("_", "_u").replace(":", "_c")
                         .replace("\\", "/") + ".o")

    def test_its_objects_folder_is_its_own_and_one_build_at_a_time(self):
        # Another tool's obj-bat\ (or make's obj\) loses nothing.
        log = (os.path.relpath(self.log, self.root),)
        os.makedirs(self.path("obj-bat/Debug"))
        with open(self.path("obj-bat/Debug/app.o"), "w") as f:
            f.write("theirs")
        os.makedirs(self.path("obj"))
        with open(self.path("obj/compile.flags"), "w") as f:
            f.write("cc -O2\n")
        before = harness.snapshot(self.root, log)
        status, output = self.build()
        self.assertEqual(status, 1, output)
        self.assertIn("srclist: obj-bat holds files but no made-by-build.bat, so build.bat did not make it", output)
        self.assertEqual(harness.snapshot(self.root, log), before)
        shutil.rmtree(self.path("obj-bat"))
        # Its own folder, marked; the lock goes at the end, after a failure too.
        self.built()
        self.assertEqual(sorted(os.listdir(self.path("obj"))), ["compile.flags"])
        self.assertFalse(os.path.exists(self.path("obj-bat/build.lock")))
        with open(self.path("main.c"), "a") as f:
            f.write("#error broken\n")
        self.assertEqual(self.build()[0], 1)
        self.assertFalse(os.path.exists(self.path("obj-bat/build.lock")))
        # A build that holds the folder: the second stops, touching nothing.
        os.makedirs(self.path("obj-bat/build.lock"))
        before = harness.snapshot(self.root, log)
        status, output = self.build()
        self.assertEqual(status, 1, output)
        self.assertIn("srclist: another build.bat is building in obj-bat; wait for it to end, or, if none runs (one "
                      "stopped by Ctrl-C), remove the folder obj-bat\\build.lock", output)
        self.assertEqual(harness.snapshot(self.root, log), before)

    def test_two_sources_never_share_an_object(self):
        # Pairs whose objects were once one name (.. written __, a colon
        # dropped), and one whose escaped name is a plain path's.
        names = ("..\\twin.c", "__\\twin.c", "lib\\a..b.c", "lib\\a__b.c", "..\\u.c", "_p\\u.c",
                 windows_path(self.project)[:2] + "twin2.c", "Ztwin2.c")
        for name in names:
            path = os.path.join(self.project, *name.split("\\")) if ":" not in name else self.path("twin2.c")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        self.edit_tree(b"\tmain.c", b"\tmain.c" + b"".join(b"\r\n\t" + name.encode() for name in names))
        self.built()
        linked = self.linked()
        self.assertEqual(len(set(linked)), len(TREE_SOURCES) + len(names), linked)
        self.assertEqual([name for name in linked if not name.startswith("obj-bat/") or "/../" in name], [])

    def test_project_file_named_with_quotes_and_a_blank(self):
        # As cmd.exe's tab completion gives it.
        os.rename(self.path("board.ppr"), self.path("my board.ppr"))
        self.built("my board.ppr")
        self.assertEqual(self.linked(), self.tree_objects())
        link = self.split()[1][0]
        self.assertEqual(link[link.index("-Xlinker") + 1], "-Map=my board.map")
        self.assertEqual(self.split()[2], [["-O", "ihex", "my board.elf", "my board.hex"]])
        for name in ("my board.elf", "my board.map", "my board.hex"):
            self.assertTrue(os.path.exists(self.path(name)), name)

    def test_a_project_file_name_runs_nothing_and_reaches_the_linker_whole(self):
        # As a colleague may name it: & would run evil.bat, a comma make the
        # rest of the name the linker's options.
        name = "b&evil&,--print-memory-usage.ppr"
        os.rename(self.path("board.ppr"), self.path(name))
        with open(self.path("evil.bat"), "w", newline="\r\n") as f:
            f.write("@echo off\necho ran > ran.txt\n")
        self.built()  # the one .ppr of the folder
        self.assertFalse(os.path.exists(self.path("ran.txt")))
        link = self.split()[1][0]
        self.assertEqual(link[link.index("-Xlinker") + 1], "-Map=b&evil&,--print-memory-usage.map")
        self.assertNotIn("--print-memory-usage", link)
        self.assertTrue(os.path.exists(self.path("b&evil&,--print-memory-usage.hex")))

    def test_long_paths_over_a_cmd_line_compile_and_link(self):
        # Together over the 8,191 characters of a cmd.exe line, by a fifth.
        count = 100
        entries = ["modules\\motor_control_subsystem\\phase_current_regulation\\field_oriented_control\\source_file_%03d.c" % n
                   for n in range(count)]
        self.assertGreater(sum(len(e) + 2 for e in entries), 8191 * 6 // 5)
        self.assertTrue(all(95 <= len(e) + 2 <= 105 for e in entries))
        self.edit_tree(b"\tmain.c", b"\r\n".join(b"\t" + e.encode() for e in entries))
        folder = self.path("modules/motor_control_subsystem/phase_current_regulation/field_oriented_control")
        os.makedirs(folder)
        for n in range(count):
            with open(os.path.join(folder, "source_file_%03d.c" % n), "w") as f:
                f.write("int x%d;\n" % n)
        result = self.run_batch()
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        compiles, links, _ = self.split()
        listed = self.list_lines()
        self.assertEqual(len(listed), len(TREE_SOURCES) - 1 + count)
        self.assertEqual([call[-1] for call in compiles], listed)
        self.assertEqual(len(links), 1)
        self.assertEqual([w[2:] for w in links[0] if w.startswith("@>")], [object_of(line, "obj-bat") for line in listed])



if __name__ == "__main__":
    sys.exit(harness.main(BatchTest))
