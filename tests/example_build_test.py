#!/usr/bin/env python3
"""Builds the example firmware the way its users do, in a fresh copy of examples/.

  example_build_test.py make --srclist build/native/srclist
  example_build_test.py cmake --srclist build/native/srclist
  example_build_test.py batch --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --wine "env;WINEDEBUG=-all;wine"
  example_build_test.py windows-make --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --make build/windows-make/make.exe --wine "env;WINEDEBUG=-all;wine"

make: GNU make and the GNU Arm toolchain (arm-none-eabi-gcc), with the native
srclist; the image then runs in QEMU's STM32F1 machine (qemu-system-arm), and
parts of it run there on their own through semihosting. cmake: the same with
CMake and Ninja. Without the toolchain, QEMU or Ninja these cases are skipped,
and fail under CI=true.
batch: build.bat in Wine's cmd, windows-make: the Makefile under GNU make for
Windows in Wine, with no sh.exe on the PATH, so that its recipes run in
cmd.exe. Both with srclist.exe one folder up, as the release zip lays them
out, and a stand-in for the toolchain that records its arguments and writes
what each tool would (tests/fake_cc.cpp): Debian has no Windows build of the
toolchain.
"""

import argparse
import binascii
import fnmatch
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
TARGET_TEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "firmware", "target_test.c")
# What a build leaves in the folder; a copy starts without it.
BUILT = ("obj", "*.o", "*.d", "sources.lst", "objects.rsp", "board.elf", "board.map", "board.hex", "srclist.exe")
IMAGE = ("board.elf", "board.hex")
OPTIONS = None
TOOLCHAIN = ("arm-none-eabi-gcc", "arm-none-eabi-objcopy", "arm-none-eabi-size", "arm-none-eabi-nm")
QEMU = "qemu-system-arm"
CI = os.environ.get("CI") == "true"
# The sources of board.ppr's tree, in tree order, as srclist lists them.
TREE_SOURCES = [".\\startup\\crt0.S", ".\\startup\\vectors.asm", ".\\drivers\\clock.c", ".\\drivers\\uart.c",
                ".\\drivers\\adc.c", ".\\drivers\\timers\\pwm.c", ".\\drivers\\timers\\capture.C", ".\\lib\\crc16.c",
                ".\\lib\\fixmath.S", ".\\lib\\FLASH.ASM", ".\\lib\\mem.c", ".\\main.c"]
# A source that needs the memory functions: gcc calls memset to zero the
# struct and memcpy to copy it. A constructor, so that the image keeps it.
NEEDS_MEMORY_FUNCTIONS = """struct table { int entries[100]; };
static volatile int sink;
__attribute__((constructor)) static void fill(void) {
  struct table zeroed = {0};
  zeroed.entries[sink] = 1;
  struct table copy = zeroed;
  sink = copy.entries[3];
}
"""


def have(*tools):
    return all(shutil.which(tool) for tool in tools)


def crc16_ccitt_false(data):
    """CRC-16/CCITT-FALSE: polynomial 0x1021, from 0xFFFF, not reflected."""
    return binascii.crc_hqx(data, 0xFFFF)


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

    def list_lines(self, folder=None):
        with open(os.path.join(folder or self.project, "sources.lst"), "rb") as f:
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

    def add_led(self):
        """A source added to the tree: drivers\\led.c."""
        self.add_source(b"\tdrivers\\led.c", "drivers/led.c", "void led_on(void);\nvoid led_on(void) {}\n")

    def break_adc(self, line):
        """Appends a line that does not compile to drivers/adc.c; its line number."""
        with open(self.path("drivers/adc.c"), "a") as f:
            f.write(line + "\n")
        with open(self.path("drivers/adc.c")) as f:
            return len(f.read().splitlines())

    def assert_only_sources_left(self, *added):
        """After a clean: the files of examples/ that no build made, and the added ones."""
        left = sorted(os.path.relpath(os.path.join(d, n), self.project) for d, _, names in os.walk(self.project)
                      for n in names)
        self.assertEqual(left, sorted([os.path.relpath(os.path.join(d, n), EXAMPLES) for d, _, names in
                                       os.walk(EXAMPLES) for n in names if not is_built(n, d)] + list(added)))

    def add_pair(self):
        """x.c and x.S in one folder: two sources, which must give two objects."""
        self.add_source(b"\tlib\\twin.c", "lib/twin.c", "int twin_c(void);\nint twin_c(void) { return 1; }\n")
        self.add_source(b"\tlib\\twin.S", "lib/twin.S", "\t.syntax unified\n\t.thumb\n\t.globl twin_s\ntwin_s:\n\tbx lr\n")

    def stamps(self, names, folder=None):
        """Each file's bytes and modification time."""
        result = {}
        for name in names:
            path = os.path.join(folder or self.project, name)
            with open(path, "rb") as f:
                result[name] = (f.read(), os.stat(path).st_mtime_ns)
        return result


def unix(list_line):
    return list_line.replace("\\", "/")


def object_of(list_line):
    """The object that make and build.bat make of a source: under obj/, by its whole name."""
    return "obj/" + re.sub(r"^\./", "", unix(list_line)) + ".o"


class Firmware:
    """Checks of a built image: it boots in QEMU, and its vector table."""

    def boot(self, elf, seconds=3):
        """Runs the image in QEMU's STM32F1 machine; what it sent on USART1."""
        serial = os.path.join(self.root, "usart1.bin")
        qemu = subprocess.Popen([QEMU, "-M", "stm32vldiscovery", "-kernel", elf, "-nographic", "-monitor", "none",
                                 "-serial", "file:" + serial], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        try:
            output, _ = qemu.communicate(timeout=seconds)
            self.fail("QEMU ended early: %s" % output.decode(errors="replace"))
        except subprocess.TimeoutExpired:
            qemu.kill()
            qemu.communicate()
        with open(serial, "rb") as f:
            return f.read()

    def assert_boots(self, elf):
        # The reset handler, the clock set-up (the emulator has no crystal, so
        # the firmware runs on the internal oscillator), the drivers and the
        # loop all ran: frames come, numbered from 1 (the sequence's start in
        # .data, copied from flash), each with its CRC.
        data = self.boot(elf)
        frames = [data[n:n + 10] for n in range(0, len(data) - 9, 10)]
        self.assertGreaterEqual(len(frames), 1000, data[:40].hex())
        for n, frame in enumerate(frames):
            self.assertEqual(frame[0], 0xA5, (n, frame.hex()))
            self.assertEqual(frame[1], (n + 1) & 0xFF, (n, frame.hex()))
            self.assertEqual(struct.unpack(">H", frame[8:])[0], crc16_ccitt_false(frame[:8]), (n, frame.hex()))
        # Nor does the emulator's ADC convert, or a sensor give edges: the
        # conversion times out, and the period says no edge came.
        current, period = struct.unpack(">HI", frames[-1][2:8])
        self.assertEqual((current, period), (0xFFFF, 0xFFFFFFFF))

    def symbols(self, elf):
        result = subprocess.run(["arm-none-eabi-nm", elf], capture_output=True, text=True, check=True)
        return {name: (int(value, 16), kind) for value, kind, name in
                (line.split() for line in result.stdout.splitlines() if len(line.split()) == 3)}

    def vectors(self, elf):
        table = os.path.join(self.root, "vectors.bin")
        subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", "--only-section=.isr_vector", elf, table], check=True)
        with open(table, "rb") as f:
            data = f.read()
        return struct.unpack("<%dI" % (len(data) // 4), data)

    def assert_vector_table(self, elf, overridden):
        """16 + 43 entries; each handler's with its Thumb bit; IRQs that no
        source handles at the default handler; those of `overridden` (IRQ
        number: handler) at their own functions."""
        vectors = self.vectors(elf)
        symbols = self.symbols(elf)
        self.assertEqual(len(vectors), 16 + 43)
        self.assertEqual(vectors[0], symbols["stack_top"][0])
        self.assertEqual(vectors[1], symbols["reset_handler"][0] | 1)
        reserved = {7, 8, 9, 10, 13}
        self.assertEqual([vectors[n] for n in sorted(reserved)], [0] * 5)
        handlers = [n for n in range(2, len(vectors)) if n not in reserved]
        self.assertEqual([n for n in handlers if not vectors[n] & 1], [])
        default = symbols["default_handler"][0] | 1
        for irq in range(43):
            if irq in overridden:
                name = overridden[irq]
                self.assertNotEqual(vectors[16 + irq], default, name)
                self.assertEqual(vectors[16 + irq], symbols[name][0] | 1, name)
                self.assertEqual(symbols[name][1], "T", name)  # a function of its own, not the weak alias
            else:
                self.assertEqual(vectors[16 + irq], default, irq)
        self.assertEqual(symbols["usart1_handler"], (symbols["default_handler"][0], "W"))  # weak, the default


@unittest.skipUnless(have(*TOOLCHAIN, QEMU) or CI,
                     "the GNU Arm toolchain or QEMU is not installed (scripts/test-all installs them as root)")
class MakeTest(ExampleCopy, Firmware, unittest.TestCase):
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

    def objects(self):
        return [os.path.relpath(os.path.join(d, n), self.project)
                for d, _, names in os.walk(self.project) for n in names if n.endswith(".o")]

    def test_links_the_object_of_every_list_line_and_no_other(self):
        result = self.built()
        lines = self.list_lines()
        self.assertEqual(lines, TREE_SOURCES)
        self.assertEqual(self.compiled(result), sorted(unix(line) for line in lines))
        self.assertEqual(self.linked_objects(), {os.path.normpath(object_of(line)) for line in lines})
        # The image's size comes last, as arm-none-eabi-size prints it.
        self.assertRegex(result.stdout, r"text\s+data\s+bss\s+dec\s+hex\s+filename\n\s*\d+\s+\d+\s+\d+.*board\.elf\n$")
        # -Wall -Wextra: not a warning.
        self.assertNotIn("warning", result.stderr)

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

    def test_image_boots_and_reports_in_the_emulator(self):
        self.built()
        self.assert_boots(self.path("board.elf"))

    def test_vector_table_has_every_interrupt_and_takes_overrides(self):
        self.built()
        self.assert_vector_table(self.path("board.elf"), {28: "tim2_handler"})
        # A source that defines a handler by its name takes its vector.
        self.add_source(b"\tdrivers\\serial_irq.c", "drivers/serial_irq.c",
                        "void usart1_handler(void);\nvolatile int received;\nvoid usart1_handler(void) { ++received; }\n")
        self.built()
        vectors = self.vectors(self.path("board.elf"))
        self.assertEqual(vectors[16 + 37], self.symbols(self.path("board.elf"))["usart1_handler"][0] | 1)

    def test_a_source_that_needs_the_memory_functions_links(self):
        self.add_source(b"\tlib\\table.c", "lib/table.c", NEEDS_MEMORY_FUNCTIONS)
        self.built()
        self.assertIn("lib/table.c.o", " ".join(self.linked_objects()))
        # It does need them: without lib/mem.c in the tree, the link fails.
        self.edit_tree(b"\t\tlib\\mem.c", None)
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"undefined reference to .mem(set|cpy).")

    def test_parts_run_on_the_target(self):
        # q15_mul, the memory functions and the constructors, built with the
        # example's start-up code and linker script, run in QEMU and print
        # through semihosting.
        flags = ["-mcpu=cortex-m3", "-mthumb", "-Os", "-g", "-Wall", "-Wextra", "-ffreestanding", "-fno-builtin",
                 "-I", self.project]
        objects = []
        for source, language in (("startup/crt0.S", "assembler-with-cpp"), ("startup/vectors.asm", "assembler"),
                                 ("lib/mem.c", "c"), ("lib/fixmath.S", "assembler-with-cpp"), (TARGET_TEST, "c")):
            objects.append(os.path.join(self.root, os.path.basename(source) + ".o"))
            subprocess.run(["arm-none-eabi-gcc", *flags, "-x", language, "-c", "-o", objects[-1],
                            os.path.join(self.project, source)], check=True)
        elf = os.path.join(self.root, "target_test.elf")
        subprocess.run(["arm-none-eabi-gcc", "-mcpu=cortex-m3", "-mthumb", "-nostdlib", "-T",
                        self.path("startup/linker.ld"), "-o", elf, *objects, "-lgcc"], check=True)
        result = subprocess.run([QEMU, "-M", "stm32vldiscovery", "-kernel", elf, "-nographic", "-monitor", "none",
                                 "-serial", "null", "-semihosting-config", "enable=on,target=native"],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = (result.stdout + result.stderr).splitlines()  # QEMU writes semihosting's text to stderr
        self.assertEqual(lines[-1:], ["end"], result.stdout + result.stderr)
        products = {(int(a), int(b)): int(r) for _, a, b, r in (l.split() for l in lines if l.startswith("q15_mul "))}
        # Rounded to nearest, halves upwards, then saturated.
        expected = {(-32768, -32768): 32767, (32767, 32767): 32766, (-32768, 32767): -32767, (1, -1): 0,
                    (3, 16384): 2, (-3, 16384): -1, (16384, 16384): 8192, (-16384, 16384): -8192, (0, -32768): 0,
                    (1, 1): 0, (12345, -23456): -8837}
        self.assertEqual(products, expected)
        checks = [l for l in lines if not l.startswith("q15_mul ") and l != "end"]
        self.assertEqual([l for l in checks if not l.startswith("ok ")], [])
        self.assertEqual(len(checks), 8, checks)

    def test_second_make_rebuilds_nothing(self):
        self.built()
        before = self.stamps(IMAGE + tuple(self.objects()))
        time.sleep(0.05)
        again = self.built()
        self.assertEqual(self.steps(again), [])
        self.assertEqual(self.stamps(before), before)

    def test_parallel_make_from_clean_builds_it_all(self):
        result = self.built("-j8")
        self.assertEqual(len(self.compiled(result)), len(TREE_SOURCES))
        self.assertEqual(self.linked(result), ["board.elf"])

    def test_source_added_to_the_tree_is_compiled_and_linked(self):
        self.built()
        self.add_led()
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/led.c"])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertIn("obj/drivers/led.c.o", self.linked_objects())

    def test_source_taken_out_of_the_tree_is_no_longer_linked(self):
        self.add_led()
        self.built()
        self.assertIn("obj/drivers/led.c.o", self.linked_objects())
        self.edit_tree(b"\tdrivers\\led.c", None)  # its file and object stay, and no make clean
        again = self.built()
        self.assertEqual(self.compiled(again), [])
        self.assertEqual(self.linked(again), ["board.elf"])
        self.assertNotIn("obj/drivers/led.c.o", self.linked_objects())
        self.assertTrue(os.path.exists(self.path("obj/drivers/led.c.o")))

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        self.built()
        linked = self.linked_objects()
        self.assertIn("obj/lib/twin.c.o", linked)
        self.assertIn("obj/lib/twin.S.o", linked)

    def test_touched_header_compiles_its_users_again_and_relinks(self):
        self.built()
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        again = self.built()
        self.assertEqual(self.compiled(again), ["./drivers/uart.c", "./main.c"])
        self.assertEqual(self.linked(again), ["board.elf"])

    def test_compile_error_names_the_file_as_the_list_gives_it(self):
        # What the editor's log parser (%F:%L:*) reads: the path, then the line.
        line = self.break_adc("int broken = ;")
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

    def test_clean_needs_no_srclist_and_removes_every_output(self):
        self.add_led()
        self.built()
        self.edit_tree(b"\tdrivers\\led.c", None)  # its object stays until the clean
        self.built()
        result = subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=/no/such/srclist",
                                 "clean"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assert_only_sources_left("drivers/led.c")

    def test_windows_make_takes_the_list_as_it_stands(self):
        # What this machine can show of the make file's cmd.exe side: the
        # paths it reads from the list, backslashes and all, without the CR.
        result = self.make("OS=Windows_NT", "CMD_SHELL=yes", "--eval", "show: ; $(info $(SOURCES))", "show")
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = result.stdout.splitlines()[0]
        self.assertEqual(sorted(shown.split(" ")), sorted(self.list_lines()), repr(shown))


def is_built(name, folder):
    """Whether a file of examples/ is a build's output (a checkout used for a build has them)."""
    parts = os.path.relpath(os.path.join(folder, name), EXAMPLES).split(os.sep)
    return any(fnmatch.fnmatch(part, pattern) for part in parts for pattern in BUILT)


@unittest.skipUnless(have(*TOOLCHAIN, QEMU, "ninja") or CI,
                     "the GNU Arm toolchain, QEMU or Ninja is not installed (scripts/test-all installs them as root)")
class CMakeTest(ExampleCopy, Firmware, unittest.TestCase):
    """examples/CMakeLists.txt, with Ninja, as its comment and the README show it."""

    def setUp(self):
        super().setUp()
        self.build_dir = os.path.join(self.root, "build")

    def configure(self):
        result = subprocess.run(["cmake", "-S", self.project, "-B", self.build_dir, "-G", "Ninja",
                                 "-DSRCLIST=" + OPTIONS.srclist], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def build(self):
        return subprocess.run(["cmake", "--build", self.build_dir], capture_output=True, text=True, timeout=300)

    def built(self):
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def out(self, name):
        return os.path.join(self.build_dir, name)

    def linked_objects(self):
        with open(self.out("board.map")) as f:
            return {line.split(None, 1)[1] for line in f.read().splitlines()
                    if line.startswith("LOAD ") and line.endswith(".obj")}

    def compiled(self, result):
        return sorted(re.findall(r"Building \w+ object CMakeFiles/board\.dir/(\S+)\.obj", result.stdout))

    def test_builds_the_image_from_every_list_line(self):
        self.configure()
        result = self.built()
        self.assertNotIn("warning", result.stdout + result.stderr)
        self.assertEqual(self.list_lines(self.build_dir), TREE_SOURCES)
        self.assertEqual(self.linked_objects(),
                         {"CMakeFiles/board.dir/%s.obj" % unix(line)[2:] for line in TREE_SOURCES})
        for name in IMAGE + ("board.map",):
            self.assertTrue(os.path.exists(self.out(name)), name)
        self.assertRegex(result.stdout, r"text\s+data\s+bss\s+dec\s+hex\s+filename")
        # Nothing written beside the sources.
        self.assertFalse(os.path.exists(self.path("sources.lst")))
        self.assertIn("ninja: no work to do", self.built().stdout)

    def test_image_boots_in_the_emulator(self):
        self.configure()
        self.built()
        self.assert_boots(self.out("board.elf"))
        self.assert_vector_table(self.out("board.elf"), {28: "tim2_handler"})

    def test_tree_edits_reach_the_next_build(self):
        self.configure()
        self.built()
        self.add_led()
        self.add_pair()
        again = self.built()
        self.assertEqual(self.compiled(again), ["drivers/led.c", "lib/twin.S", "lib/twin.c"])
        linked = self.linked_objects()
        for name in ("drivers/led.c", "lib/twin.c", "lib/twin.S"):
            self.assertIn("CMakeFiles/board.dir/%s.obj" % name, linked)
        self.edit_tree(b"\tdrivers\\led.c", None)
        again = self.built()
        self.assertEqual(self.compiled(again), [])
        self.assertIn("Linking C executable board.elf", again.stdout)
        self.assertNotIn("CMakeFiles/board.dir/drivers/led.c.obj", self.linked_objects())

    def test_failing_srclist_fails_the_build_and_keeps_the_last_image(self):
        self.configure()
        self.built()
        before = self.stamps(IMAGE, self.build_dir)
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t\t")  # a tree line of nothing but tabs
        result = self.build()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Invalid pspad project file", result.stdout + result.stderr)
        self.assertEqual(self.stamps(IMAGE, self.build_dir), before)

    def test_compile_error_names_the_file_and_line(self):
        line = self.break_adc("int broken = ;")
        self.configure()
        result = self.build()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"(?m)^%s:%d:" % (re.escape(self.path("drivers/adc.c")), line))
        self.assertFalse(os.path.exists(self.out("board.elf")))


class WindowsTools:
    """srclist.exe one folder above the example, as the release zip has it,
    and the stand-in toolchain that logs its calls."""

    def setUp(self):
        super().setUp()
        shutil.copy(OPTIONS.srclist, os.path.join(self.root, "srclist.exe"))
        self.log = os.path.join(self.root, "cc.log")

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

    def forget_calls(self):
        if os.path.exists(self.log):
            os.remove(self.log)


class BatchTest(WindowsTools, ExampleCopy, unittest.TestCase):
    def build(self, folder=None, **env):
        fake = windows_path(OPTIONS.fake_cc)
        # The batch file's own defaults for all that the test does not set.
        base = {k: v for k, v in os.environ.items() if k not in ("SRCLIST", "CFLAGS", "LDFLAGS", "CPPFLAGS")}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), **env)
        for tool in ("CC", "OBJCOPY", "SIZE"):
            env.setdefault(tool, fake)
        command = ["cmd", "/c", "build.bat"] if folder is None else ["cmd", "/c", "examples\\build.bat"]
        return subprocess.run(OPTIONS.wine + command, cwd=folder or self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=600)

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
        self.assertIn("@objects.rsp", link)
        self.assertIn("startup\\linker.ld", link)
        self.assertIn("-Wl,-Map=board.map", link)
        self.assertEqual([w[2:] for w in link if w.startswith("@>")], [object_of(line) for line in lines])
        self.assertEqual(objcopies, [["-O", "ihex", "board.elf", "board.hex"]])
        # Compiles, then the link, then objcopy.
        calls = self.calls()
        self.assertEqual(calls.index(link), len(compiles))
        self.assertEqual(calls.index(objcopies[0]), len(compiles) + 1)
        self.assertTrue(os.path.exists(self.path("board.hex")))

    def test_compiles_each_listed_file_then_links_every_object(self):
        self.assert_built_every_list_line(self.build())

    def test_runs_from_another_folder(self):
        # As the editor may run it: from the folder above, by its path.
        self.assert_built_every_list_line(self.build(folder=self.root))
        self.assertFalse(os.path.exists(os.path.join(self.root, "sources.lst")))

    def test_tools_in_a_folder_with_blanks_and_parentheses(self):
        tools = os.path.join(self.root, "Program Files (x86)", "GNU Arm (12.2)", "bin")
        os.makedirs(tools)
        fake = os.path.join(tools, "arm-none-eabi-gcc.exe")
        shutil.copy(OPTIONS.fake_cc, fake)
        self.assert_built_every_list_line(self.build(CC=windows_path(fake), OBJCOPY=windows_path(fake),
                                                     SIZE=windows_path(fake)))

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        _, links, _ = self.split()
        linked = [w[2:] for w in links[0] if w.startswith("@>")]
        self.assertIn("obj/lib/twin.c.o", linked)
        self.assertIn("obj/lib/twin.S.o", linked)

    def test_blanks_and_symbols_in_a_path_stay_in_one_argument(self):
        # Not a percent sign: Wine's cmd expands variables in a loop's body after
        # the loop variable, and drops it; Windows' cmd keeps it.
        entry = b"lib\\ring buffer & co (old).c"
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t" + entry)
        with open(self.path("lib/ring buffer & co (old).c"), "w") as f:
            f.write("int ring;\n")
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        compiles, links, _ = self.split()
        self.assertEqual(compiles[-1][-1], ".\\" + entry.decode())
        self.assertIn("@>obj/lib/ring buffer & co (old).c.o", links[0])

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
        folder = self.path("modules/motor_control_subsystem/phase_current_regulation/field_oriented_control")
        os.makedirs(folder)
        for n in range(500):
            with open(os.path.join(folder, "source_file_%03d.c" % n), "w") as f:
                f.write("int x%d;\n" % n)
        result = self.build()
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        compiles, links, _ = self.split()
        listed = self.list_lines()
        self.assertEqual(len(listed), len(TREE_SOURCES) - 1 + 500)
        self.assertEqual([call[-1] for call in compiles], listed)
        self.assertEqual(len(links), 1)
        self.assertEqual([w[2:] for w in links[0] if w.startswith("@>")], [object_of(line) for line in listed])


class WindowsMakeTest(WindowsTools, ExampleCopy, unittest.TestCase):
    """The Makefile under GNU make for Windows, as a user of the editor has
    it: make.exe and the toolchain (the stand-in) on the PATH by their own
    names, no sh.exe there, so recipes run in cmd.exe, and srclist.exe in the
    folder above. This make reads file times in whole seconds, so a step that
    needs a file to look newer than the last link waits a second first."""

    def setUp(self):
        super().setUp()
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        shutil.copy(OPTIONS.make, os.path.join(tools, "make.exe"))
        for name in ("gcc", "objcopy", "size"):
            shutil.copy(OPTIONS.fake_cc, os.path.join(tools, "arm-none-eabi-%s.exe" % name))
        self.path_entry = windows_path(tools)

    def make(self, *args, **env):
        base = {k: v for k, v in os.environ.items()
                if k not in ("SRCLIST", "CC", "CFLAGS", "LDFLAGS", "CPPFLAGS", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        env = dict(base, FAKE_CC_LOG=windows_path(self.log), WINEPATH=self.path_entry, **env)
        return subprocess.run(OPTIONS.wine + ["cmd", "/c", "make", *args], cwd=self.project, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=600)

    def built(self, *args):
        result = self.make(*args)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
        return result

    def compiled(self):
        return sorted(call[-1] for call in self.split()[0])

    def linked(self):
        """The objects of each link, as the map that the stand-in wrote names them."""
        links = self.split()[1]
        with open(self.path("board.map")) as f:
            mapped = [line[5:] for line in f.read().splitlines() if line.startswith("LOAD ")]
        return len(links), mapped

    def test_runs_recipes_in_cmd_without_sh(self):
        result = self.make("--eval", "show: ; $(info shell=$(CMD_SHELL) srclist=$(SRCLIST))", "show")
        self.assertIn(b"shell=yes srclist=..\\srclist.exe", result.stdout)

    def test_builds_each_list_line_once_and_links_them_all(self):
        self.built()
        lines = self.list_lines()
        self.assertEqual(lines, TREE_SOURCES)
        self.assertEqual(self.compiled(), sorted(lines))
        self.assertEqual(self.linked(), (1, sorted(object_of(line) for line in lines)))
        self.assertTrue(os.path.exists(self.path("board.hex")))
        self.assertTrue(os.path.exists(self.path("obj/drivers/timers/capture.C.o")))
        # The dependency file, as gcc writes it, names the headers.
        with open(self.path("obj/drivers/uart.c.d")) as f:
            self.assertIn(".\\drivers\\uart.h", f.read())

    def test_second_make_compiles_and_links_nothing(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)
        self.built()
        self.assertEqual(self.calls()[:-1], [])  # the one call left: size
        self.assertEqual(len(self.calls()), 1)

    def test_touched_header_compiles_its_includers_again_and_relinks(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)  # so that the objects made again are newer than the image
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        self.built()
        self.assertEqual(self.compiled(), [".\\drivers\\uart.c", ".\\main.c"])
        self.assertEqual(self.linked()[0], 1)

    def test_source_added_then_taken_out(self):
        self.built()
        self.forget_calls()
        time.sleep(1.1)
        self.add_led()
        self.built()
        self.assertEqual(self.compiled(), [".\\drivers\\led.c"])
        count, objects = self.linked()
        self.assertEqual(count, 1)
        self.assertIn("obj/drivers/led.c.o", objects)
        # Taken out, its file and object left on disk and no clean.
        self.forget_calls()
        time.sleep(1.1)
        self.edit_tree(b"\tdrivers\\led.c", None)
        self.built()
        self.assertEqual(self.compiled(), [])
        count, objects = self.linked()
        self.assertEqual(count, 1)
        self.assertNotIn("obj/drivers/led.c.o", objects)
        self.assertTrue(os.path.exists(self.path("obj/drivers/led.c.o")))

    def test_compile_error_names_the_path_as_the_list_gives_it(self):
        line = self.break_adc("#error broken")
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(), r"(?m)^\.\\drivers\\adc\.c:%d:" % line)
        self.assertEqual(self.split()[1], [])

    def test_failing_srclist_stops_make_and_keeps_the_last_image(self):
        self.built()
        before = self.stamps(IMAGE)
        self.forget_calls()
        os.rename(self.path("board.ppr"), self.path("board.old"))
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"Couldn't open file for reading: board.ppr", result.stderr)
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.stamps(IMAGE), before)

    def test_parallel_make_from_clean_builds_it_all(self):
        self.built("-j8")
        self.assertEqual(self.compiled(), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), (1, sorted(object_of(line) for line in TREE_SOURCES)))

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        self.built()
        objects = self.linked()[1]
        self.assertIn("obj/lib/twin.c.o", objects)
        self.assertIn("obj/lib/twin.S.o", objects)

    def test_clean_removes_every_output_without_srclist(self):
        self.add_led()
        self.built()
        time.sleep(1.1)
        self.edit_tree(b"\tdrivers\\led.c", None)
        self.built()
        os.remove(os.path.join(self.root, "srclist.exe"))
        result = self.make("clean")
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
        self.assert_only_sources_left("drivers/led.c")

    def test_name_outside_ascii_is_another_name_to_make(self):
        # The list is in the OEM code page (437 here): make takes its bytes as
        # ANSI (1252) text, so the file it looks for is not the one on disk.
        self.add_source("\tlib\\Grüße.c".encode("cp1252"), "lib/Grüße.c", "int gruesse;\n")
        result = self.make(LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"No rule to make target '.\\lib\\Gr\x81\xe1e.c'", result.stderr)


def windows_path(path):
    """The name Wine gives a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", choices=("make", "cmake", "batch", "windows-make"))
    parser.add_argument("--srclist", required=True)
    parser.add_argument("--fake-cc")
    parser.add_argument("--make", help="GNU make for Windows (windows-make)")
    parser.add_argument("--wine", default="", help="a ;-separated command that runs Windows programs")
    parser.add_argument("-k", dest="only", help="run only the tests whose name holds this text")
    OPTIONS = parser.parse_args()
    OPTIONS.srclist = os.path.abspath(OPTIONS.srclist)
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    if OPTIONS.build == "windows-make" and not (OPTIONS.make and os.path.exists(OPTIONS.make)):
        print("SKIPPED: no GNU make for Windows (scripts/test-all builds it from Debian's source)")
        return 1 if CI else 0
    test = {"make": MakeTest, "cmake": CMakeTest, "batch": BatchTest, "windows-make": WindowsMakeTest}[OPTIONS.build]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(test)
    if OPTIONS.only:
        suite = unittest.TestSuite(t for t in suite if OPTIONS.only in t.id())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.skipped:
        print("SKIPPED: %s" % result.skipped[0][1])
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
