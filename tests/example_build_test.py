#!/usr/bin/env python3
"""Builds the example firmware the way its users do, in a fresh copy of examples/.

  example_build_test.py make --srclist build/native/srclist
  example_build_test.py batch --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --wine "env;WINEDEBUG=-all;wine"

make: GNU make and the GNU Arm toolchain (arm-none-eabi-gcc), with the native
srclist. Without the toolchain these cases are skipped, and fail under CI=true.
batch: build.bat in Wine's cmd with srclist.exe one folder up, as the release
zip lays them out, and CC and OBJCOPY naming a stand-in that records its
arguments (tests/fake_cc.cpp): Debian has no Windows build of the toolchain.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
# What a build leaves in the folder; a copy starts without it.
BUILT = ("*.o", "*.d", "sources.lst", "objects.rsp", "board.elf", "board.map", "board.hex", "srclist.exe")
IMAGE = ("board.elf", "board.hex")
OPTIONS = None
TOOLCHAIN = ("arm-none-eabi-gcc", "arm-none-eabi-objcopy", "arm-none-eabi-size")


class ExampleCopy:
    """A copy of examples/ in a folder of its own, as a user unzips or copies it."""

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

    def edit_tree(self, old, new):
        """Replaces a line of board.ppr's tree (given without its line end)."""
        with open(self.path("board.ppr"), "rb") as f:
            project = f.read()
        self.assertIn(old + b"\r\n", project)
        with open(self.path("board.ppr"), "wb") as f:
            f.write(project.replace(old + b"\r\n", new + b"\r\n" if new is not None else b"", 1))

    def add_source(self, tree_line, name, text):
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n" + tree_line)
        with open(self.path(name), "w") as f:
            f.write(text)


def unix(list_line):
    return list_line.replace("\\", "/")


def object_of(list_line):
    return os.path.splitext(unix(list_line))[0] + ".o"


@unittest.skipUnless(all(shutil.which(tool) for tool in TOOLCHAIN) or os.environ.get("CI") == "true",
                     "the GNU Arm toolchain is not installed (scripts/test-all installs it as root)")
class MakeTest(ExampleCopy, unittest.TestCase):
    def make(self, *args):
        return subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=" + OPTIONS.srclist,
                               *args], capture_output=True, text=True, timeout=120)

    def built(self, *args):
        result = self.make(*args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def steps(self, result):
        """The short lines make prints, as (step, file): ("CC", "./main.c"), ("LD", "board.elf")."""
        return [tuple(line.split(None, 1)) for line in result.stdout.splitlines()
                if re.match(r"  (CC|AS|LD|HEX) ", line)]

    def compiled(self, result):
        return sorted(name for step, name in self.steps(result) if step in ("CC", "AS"))

    def linked(self, result):
        return [name for step, name in self.steps(result) if step == "LD"]

    def linked_objects(self):
        """The objects that the link map says were loaded, as paths of the copy."""
        with open(self.path("board.map")) as f:
            return {os.path.normpath(line.split(None, 1)[1]) for line in f.read().splitlines()
                    if line.startswith("LOAD ") and line.endswith(".o")}

    def stamps(self, names):
        """Each file's bytes and modification time."""
        result = {}
        for name in names:
            with open(self.path(name), "rb") as f:
                result[name] = (f.read(), os.stat(self.path(name)).st_mtime_ns)
        return result

    def objects(self):
        return [os.path.relpath(os.path.join(d, n), self.project)
                for d, _, names in os.walk(self.project) for n in names if n.endswith(".o")]

    def test_links_the_object_of_every_list_line_and_no_other(self):
        result = self.built()
        lines = self.list_lines()
        self.assertEqual(len(lines), 10)
        self.assertEqual(self.compiled(result), sorted(unix(line) for line in lines))
        self.assertEqual(self.linked_objects(), {os.path.normpath(object_of(line)) for line in lines})
        # The image's size comes last, as arm-none-eabi-size prints it.
        self.assertRegex(result.stdout, r"text\s+data\s+bss\s+dec\s+hex\s+filename\n\s*\d+\s+\d+\s+\d+.*board\.elf\n$")

    def test_image_is_a_cortex_m3_firmware(self):
        self.built()
        with open(self.path("board.elf"), "rb") as f:
            header = f.read(52)
        self.assertEqual(header[:5], b"\x7fELF\x01")  # 32-bit
        machine, _, entry = struct.unpack_from("<HII", header, 18)
        self.assertEqual(machine, 40)  # ARM
        # board.hex starts at flash with the vector table: the initial stack in
        # RAM, then the reset handler (a Thumb address, so odd), the entry point.
        with open(self.path("board.hex")) as f:
            records = [bytes.fromhex(line.strip()[1:]) for line in f if line.startswith(":")]
        self.assertEqual(records[0][3], 4)  # extended linear address
        self.assertEqual(records[0][4:6], b"\x08\x00")
        self.assertEqual(records[1][1:4], b"\x00\x00\x00")
        stack, reset = struct.unpack_from("<II", records[1], 4)
        self.assertTrue(0x20000000 < stack <= 0x20000000 + 20 * 1024, hex(stack))
        self.assertEqual(reset, entry)
        self.assertTrue(reset & 1 and 0x08000000 <= reset < 0x08000000 + 128 * 1024, hex(reset))

    def test_second_make_rebuilds_nothing(self):
        self.built()
        before = self.stamps(IMAGE + tuple(self.objects()))
        time.sleep(0.05)
        again = self.built()
        self.assertEqual(self.steps(again), [])
        self.assertEqual(self.stamps(before), before)

    def test_source_added_to_the_tree_is_compiled_and_linked(self):
        self.built()
        self.add_source(b"\tdrivers\\led.c", "drivers/led.c", "void led_on(void);\nvoid led_on(void) {}\n")
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/led.c"])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertIn("drivers/led.o", self.linked_objects())

    def test_source_taken_out_of_the_tree_is_no_longer_linked(self):
        self.add_source(b"\tdrivers\\led.c", "drivers/led.c", "void led_on(void);\nvoid led_on(void) {}\n")
        self.built()
        self.assertIn("drivers/led.o", self.linked_objects())
        self.edit_tree(b"\tdrivers\\led.c", None)  # its file and object stay, and no make clean
        again = self.built()
        self.assertEqual(self.compiled(again), [])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertNotIn("drivers/led.o", self.linked_objects())
        self.assertTrue(os.path.exists(self.path("drivers/led.o")))

    def test_touched_header_compiles_its_users_again_and_relinks(self):
        self.built()
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/uart.c", "./main.c"])
        self.assertEqual(self.linked(again), ["board.elf"])

    def test_compile_error_names_the_file_as_the_list_gives_it(self):
        # What the editor's log parser (%F:%L:) reads: the path, then the line.
        with open(self.path("drivers/adc.c"), "a") as f:
            f.write("int broken = ;\n")
        with open(self.path("drivers/adc.c")) as f:
            line = len(f.read().splitlines())
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"(?m)^\./drivers/adc\.c:%d:" % line)
        self.assertEqual(self.linked(result), [])

    def test_failing_srclist_stops_make_and_keeps_the_last_image(self):
        self.built()
        before = self.stamps(IMAGE)
        os.rename(self.path("board.ppr"), self.path("board.old"))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Couldn't open file for reading: board.ppr", result.stderr)
        self.assertEqual(self.steps(result), [])
        self.assertEqual(self.stamps(IMAGE), before)

    def test_windows_make_takes_the_list_as_it_stands(self):
        # What this machine can show of the make file's Windows side: the paths
        # it reads from the list, backslashes and all, without the CR.
        result = self.make("OS=Windows_NT", "--eval", "show: ; $(info $(SOURCES))", "show")
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = result.stdout.splitlines()[0]
        self.assertEqual(sorted(shown.split(" ")), sorted(self.list_lines()), repr(shown))


class BatchTest(ExampleCopy, unittest.TestCase):
    def setUp(self):
        super().setUp()
        # As in the release zip: srclist.exe in the folder above the example.
        shutil.copy(OPTIONS.srclist, os.path.join(self.root, "srclist.exe"))
        self.log = os.path.join(self.root, "cc.log")

    def build(self, **env):
        fake = windows_path(OPTIONS.fake_cc)
        # The batch file's own defaults for all that the test does not set.
        base = {k: v for k, v in os.environ.items() if k not in ("SRCLIST", "CFLAGS", "LDFLAGS", "CPPFLAGS")}
        env = dict(base, CC=fake, OBJCOPY=fake, SIZE=fake, FAKE_CC_LOG=windows_path(self.log), **env)
        return subprocess.run(OPTIONS.wine + ["cmd", "/c", "build.bat"], cwd=self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=600)

    def calls(self):
        """The arguments of each call of the stand-in, in order."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return [line.decode("ascii").split("\t") for line in f.read().splitlines()]

    def split(self):
        """The calls as (compiles, links, objcopies)."""
        calls = self.calls()
        compiles = [c for c in calls if "-c" in c]
        links = [c for c in calls if "board.elf" in c and "-o" in c and "-c" not in c]
        objcopies = [c for c in calls if "ihex" in c]
        return compiles, links, objcopies

    def test_is_stored_with_cr_lf_line_ends(self):
        with open(self.path("build.bat"), "rb") as f:
            lines = f.read().split(b"\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual([n for n, line in enumerate(lines[:-1], 1) if not line.endswith(b"\r")], [])

    def test_compiles_each_listed_file_then_links_every_object(self):
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = self.list_lines()
        self.assertEqual(len(lines), 10)
        compiles, links, objcopies = self.split()
        self.assertEqual([call[-1] for call in compiles], lines)
        self.assertEqual(len(links), 1)
        link = links[0]
        self.assertIn("@objects.rsp", link)
        self.assertIn("startup\\linker.ld", link)
        self.assertIn("-Wl,-Map=board.map", link)
        self.assertEqual([w[2:] for w in link if w.startswith("@>")], [object_of(line) for line in lines])
        self.assertEqual(objcopies, [["-O", "ihex", "board.elf", "board.hex"]])
        # Compiles, then the link, then objcopy.
        calls = self.calls()
        self.assertEqual(calls.index(link), len(compiles))
        self.assertEqual(calls.index(objcopies[0]), len(compiles) + 1)

    def test_blanks_and_symbols_in_a_path_stay_in_one_argument(self):
        # Not a percent sign: Wine's cmd expands variables in a loop's body after
        # the loop variable, and drops it; Windows' cmd keeps it.
        entry = b"lib\\ring buffer & co (old).c"
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t" + entry)
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        compiles, links, _ = self.split()
        self.assertEqual(compiles[-1][-1], ".\\" + entry.decode())
        self.assertIn("@>./lib/ring buffer & co (old).o", links[0])

    def test_failed_compile_ends_with_status_1_and_links_nothing(self):
        result = self.build(FAKE_CC_FAIL="uart.c")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        compiles, links, objcopies = self.split()
        self.assertEqual(compiles[-1][-1], ".\\drivers\\uart.c")  # and none after it
        self.assertEqual(links + objcopies, [])

    def test_failed_link_ends_with_status_1(self):
        result = self.build(FAKE_CC_FAIL="board.map")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(self.split()[2], [])

    def test_failing_srclist_calls_nothing(self):
        os.remove(self.path("board.ppr"))
        result = self.build()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Couldn't open file for reading: board.ppr", result.stderr)
        self.assertEqual(self.calls(), [])

    def test_five_hundred_long_paths_compile_and_link(self):
        # Together far over the 8,191 characters of a cmd.exe line.
        entries = ["modules\\motor_control_subsystem\\phase_current_regulation\\field_oriented_control\\source_file_%03d.c" % n
                   for n in range(500)]
        self.assertTrue(all(95 <= len(e) + 2 <= 105 for e in entries))
        self.edit_tree(b"\tmain.c", b"\r\n".join(b"\t" + e.encode() for e in entries))
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        compiles, links, _ = self.split()
        listed = self.list_lines()
        self.assertEqual(len(listed), 9 + 500)
        self.assertEqual([call[-1] for call in compiles], listed)
        self.assertEqual(len(links), 1)
        self.assertEqual([w[2:] for w in links[0] if w.startswith("@>")], [object_of(line) for line in listed])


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
    parser.add_argument("-k", dest="only", help="run only the tests whose name holds this text")
    OPTIONS = parser.parse_args()
    OPTIONS.srclist = os.path.abspath(OPTIONS.srclist)
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    test = MakeTest if OPTIONS.build == "make" else BatchTest
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(test)
    if OPTIONS.only:
        suite = unittest.TestSuite(t for t in suite if OPTIONS.only in t.id())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if OPTIONS.build == "make" and result.skipped:
        print("SKIPPED: the firmware cases need the GNU Arm toolchain (%s)" % ", ".join(TOOLCHAIN))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
