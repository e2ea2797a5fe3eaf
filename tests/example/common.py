"""What the example's tests alone share: a fresh copy of examples/ laid out
as a checkout or as the release zip, the checks of a built image, and the
stand-in Windows toolchain. The command line, the skip rule and the
temporary folders are harness.py's, as for every Python test.

  make_test.py --srclist build/native/srclist          the Makefile, GNU make
  cmake_test.py --srclist build/native/srclist         CMakeLists.txt, CMake and Ninja
  firmware_test.py --srclist build/native/srclist      the image: in QEMU, and its parts on the target
  batch_test.py --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --wine "env;WINEDEBUG=-all;wine"                 build.bat in Wine's cmd
  windows_make_test.py --srclist build/windows/srclist.exe --fake-cc build/windows/tests/fake_cc.exe \
      --make build/windows-make/make.exe --wine "env;WINEDEBUG=-all;wine"

The native files build with the GNU Arm toolchain (arm-none-eabi-gcc) and the
native srclist, and boot the image in QEMU's STM32F1 machine
(qemu-system-arm); without the toolchain, QEMU or Ninja they are skipped, and
fail under CI=true. The Windows files run build.bat and the Makefile under
GNU make for Windows, with no sh.exe on the PATH so that its recipes run in
cmd.exe, with srclist.exe and the make fragment where the release zip has
them, and a stand-in for the toolchain that records its arguments and writes
what each tool would (tests/fake_cc.cpp): Debian has no Windows build of the
toolchain.
"""

import binascii
import fnmatch
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, TESTS)
import harness  # noqa: E402
from harness import CI, SKIPPED, windows_path  # noqa: E402,F401

EXAMPLES = os.path.join(TESTS, "..", "examples")
INTEGRATION = os.path.join(TESTS, "..", "integration")
TARGET_TEST = os.path.join(TESTS, "firmware", "target_test.c")
# The host test and the model of the part it runs the firmware against.
HOST_TEST = (os.path.join(TESTS, "firmware", "host_test.c"), os.path.join(TESTS, "firmware", "model.c"))
# The example's C sources that the host test runs, as the tree names them.
HOST_SOURCES = ("drivers/clock.c", "drivers/uart.c", "drivers/adc.c", "drivers/timers/pwm.c",
                "drivers/timers/capture.C", "lib/crc16.c", "lib/ntc.c", "main.c")
# What a build leaves in the folder; a copy starts without it.
BUILT = ("obj", "*.o", "*.d", "*.elf", "*.map", "*.hex", "srclist.exe")
IMAGE = ("board.elf", "board.hex")
TOOLCHAIN = ("arm-none-eabi-gcc", "arm-none-eabi-objcopy", "arm-none-eabi-size", "arm-none-eabi-nm")
QEMU = "qemu-system-arm"
# The sources of board.ppr's tree, in tree order, as srclist lists them.
TREE_SOURCES = [".\\startup\\crt0.S", ".\\startup\\vectors.asm", ".\\drivers\\clock.c", ".\\drivers\\uart.c",
                ".\\drivers\\adc.c", ".\\drivers\\timers\\pwm.c", ".\\drivers\\timers\\capture.C", ".\\lib\\crc16.c",
                ".\\lib\\fixmath.S", ".\\lib\\FLASH.ASM", ".\\lib\\mem.c", ".\\lib\\ntc.c", ".\\main.c"]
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



# A fault once the main loop runs: the fifth CRC the loop computes for a
# frame ends in an undefined instruction. Linked with -Wl,--wrap=crc16.
CRASH = """unsigned short __real_crc16(const unsigned char* data, unsigned length);
unsigned short __wrap_crc16(const unsigned char* data, unsigned length);
unsigned short __wrap_crc16(const unsigned char* data, unsigned length) {
  static unsigned calls;
  if (++calls == 5) __asm__ volatile("udf #0");
  return __real_crc16(data, length);
}
"""
CRASH_LDFLAGS = "LDFLAGS=-Wl,--wrap=crc16"


def link_map(path, suffix):
    """The objects that a link map says were loaded, in order."""
    with open(path) as f:
        return [os.path.normpath(line.split(None, 1)[1]).replace(os.sep, "/") for line in f.read().splitlines()
                if line.startswith("LOAD ") and line.endswith(suffix)]



def crc16_ccitt_false(data):
    """CRC-16/CCITT-FALSE: polynomial 0x1021, from 0xFFFF, not reflected."""
    return binascii.crc_hqx(data, 0xFFFF)


class ExampleCopy(harness.ProjectFolder):
    """A copy of examples/ in a folder of its own, beside the make fragment
    and the CMake package as a checkout has them. NEEDS names the programs
    the tests need: without one they are skipped, and fail under CI=true."""
    NEEDS = ()
    PROJECT_FILE = "board.ppr"

    def setUp(self):
        harness.need_programs(self, *self.NEEDS)
        self.root = harness.temporary_folder(self, "srclist-example-")
        self.project = os.path.join(self.root, "examples")
        shutil.copytree(EXAMPLES, self.project, ignore=shutil.ignore_patterns(*BUILT))
        shutil.copytree(INTEGRATION, os.path.join(self.root, "integration"))

    def copied_away(self, windows=False):
        """The example alone, in a folder of its own (as a reader copies it
        for a board of theirs), and srclist where SRCLIST_HOME would name it:
        installed (bin/srclist), or unzipped (srclist.exe at the top). That
        folder."""
        away = os.path.join(self.root, "board")
        os.rename(self.project, away)
        self.project = away
        shutil.rmtree(os.path.join(self.root, "integration"), ignore_errors=True)
        # Away from the example too: CMake would find a package in a folder beside it.
        home = os.path.join(harness.temporary_folder(self, "srclist-home-"), "srclist home")
        for folder in ("share/srclist", "lib/cmake/srclist", "bin"):
            os.makedirs(os.path.join(home, folder))
        shutil.copy(os.path.join(INTEGRATION, "srclist.mk"), os.path.join(home, "share/srclist"))
        shutil.copy(os.path.join(INTEGRATION, "srclistConfig.cmake"), os.path.join(home, "lib/cmake/srclist"))
        shutil.copy(harness.OPTIONS.srclist, os.path.join(home, "srclist.exe" if windows else "bin/srclist"))
        return home

    def list_lines(self, path=None):
        """The list build.bat wrote (obj-bat/sources.lst), or that the make file reads from srclist."""
        path = path or self.path("obj-bat/sources.lst")
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
        else:
            data = subprocess.run([harness.OPTIONS.srclist, "board.ppr", "-"], cwd=self.project, capture_output=True,
                                  check=True, timeout=60).stdout
        self.assertTrue(data.endswith(b"\r\n"), data)
        return data.decode("ascii").split("\r\n")[:-1]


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


def object_of(list_line, folder="obj"):
    """The object that make (in obj/) and build.bat (in obj-bat/) make of a
    source, by its whole name."""
    return folder + "/" + re.sub(r"^\./", "", unix(list_line)) + ".o"


class Firmware:
    """Checks of a built image: it boots in QEMU, and its vector table."""

    def boot(self, elf, seconds=3, log=None):
        """Runs the image in QEMU's STM32F1 machine, its RAM full of noise as
        after power-up; what it sent on USART1. With `log`, QEMU writes there
        every access to a peripheral it does not model."""
        serial = os.path.join(self.root, "usart1.bin")
        noise = os.path.join(self.root, "ram-noise.bin")
        with open(noise, "wb") as f:
            f.write(bytes((n * 167 + 13) & 0xFF or 0x5A for n in range(8 * 1024)))
        extra = ["-d", "unimp", "-D", log] if log else []
        qemu = subprocess.Popen([QEMU, "-M", "stm32vldiscovery", "-kernel", elf, "-nographic", "-monitor", "none",
                                 "-device", "loader,file=%s,addr=0x20000000,force-raw=on" % noise,
                                 "-serial", "file:" + serial, *extra], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            output, _ = qemu.communicate(timeout=seconds)
            self.fail("QEMU ended early: %s" % output.decode(errors="replace"))
        except subprocess.TimeoutExpired:
            qemu.kill()
            qemu.communicate(timeout=30)
        with open(serial, "rb") as f:
            return f.read()

    def assert_boots(self, elf):
        # The reset handler, the clock set-up (the emulator has no crystal, so
        # the firmware runs on the internal oscillator), the drivers and the
        # loop all ran: frames come, numbered from 1 (the sequence's start in
        # .data, copied from flash), each with its CRC.
        data = self.boot(elf)
        frames = [data[n:n + 11] for n in range(0, len(data) - 10, 11)]
        self.assertGreaterEqual(len(frames), 20, data[:40].hex())
        stalled = None
        for n, frame in enumerate(frames):
            self.assertEqual(frame[0], 0xA5, (n, frame.hex()))
            self.assertEqual(frame[1], (n + 1) & 0xFF, (n, frame.hex()))
            self.assertEqual(struct.unpack(">H", frame[9:])[0], crc16_ccitt_false(frame[:9]), (n, frame.hex()))
            # On the internal oscillator, and nothing else but a stall: the
            # status starts from .bss, which the reset handler cleared of the
            # RAM's noise, and the emulator keeps no reset flags.
            self.assertEqual(frame[2] & ~0x04, 0x01, (n, frame.hex()))
            if frame[2] & 0x04 and stalled is None:
                stalled = n
            # The emulator's ADC converts nothing and no fan gives pulses: no
            # temperature, so full speed, and no speed.
            self.assertEqual(struct.unpack(">hHH", frame[3:9]), (-32768, 1000, 0), (n, frame.hex()))
        # No pulse for the stall time: stalled, and so from then on.
        self.assertIsNotNone(stalled, "no frame says the fan stalled")
        self.assertTrue(all(frame[2] & 0x04 for frame in frames[stalled:]))
        self.assertGreater(stalled, 0)

    def symbols(self, elf):
        result = subprocess.run(["arm-none-eabi-nm", elf], capture_output=True, text=True, check=True, timeout=60)
        return {name: (int(value, 16), kind) for value, kind, name in
                (line.split() for line in result.stdout.splitlines() if len(line.split()) == 3)}

    def vectors(self, elf):
        table = os.path.join(self.root, "vectors.bin")
        subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", "--only-section=.isr_vector", elf, table], check=True,
                       timeout=60)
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
        self.assertEqual(vectors[0], symbols["_estack"][0])
        self.assertEqual(vectors[1], symbols["Reset_Handler"][0] | 1)
        reserved = {7, 8, 9, 10, 13}
        self.assertEqual([vectors[n] for n in sorted(reserved)], [0] * 5)
        handlers = [n for n in range(2, len(vectors)) if n not in reserved]
        self.assertEqual([n for n in handlers if not vectors[n] & 1], [])
        default = symbols["Default_Handler"][0] | 1
        for irq in range(43):
            if irq in overridden:
                name = overridden[irq]
                self.assertNotEqual(vectors[16 + irq], default, name)
                self.assertEqual(vectors[16 + irq], symbols[name][0] | 1, name)
                self.assertEqual(symbols[name][1], "T", name)  # a function of its own, not the weak alias
            else:
                self.assertEqual(vectors[16 + irq], default, irq)
        self.assertEqual(symbols["USART1_IRQHandler"], (symbols["Default_Handler"][0], "W"))  # weak, the default
        # The clock security system's NMI has a handler of its own (main.c's); a fault has the default.
        self.assertEqual(vectors[2], symbols["NMI_Handler"][0] | 1)
        self.assertEqual(vectors[3], default)



class MakeBuild:
    """The Makefile under this machine's GNU make."""

    def make(self, *args):
        return subprocess.run(["make", "-C", self.project, "--no-print-directory", "SRCLIST=" + harness.OPTIONS.srclist,
                               *args], capture_output=True, text=True, timeout=120)

    def built(self, *args):
        """Everything a make that must succeed printed, as RecipeCases.built gives it."""
        result = self.make(*args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout + result.stderr

    def steps(self, result):
        """The short lines make prints, as (step, file): ("CC", "./main.c"), ("LD", "board.elf")."""
        return [tuple(line.split(None, 1)) for line in result.stdout.splitlines()
                if re.match(r"  (CC|AS|LD|HEX) ", line)]

    def linked_objects(self):
        """The objects that the link map says were loaded, as paths of the copy."""
        return set(self.link_order())

    def link_order(self, image="board"):
        """The same, in the order the linker took them."""
        return link_map(self.path(image + ".map"), ".o")



def is_built(name, folder):
    """Whether a file of examples/ is a build's output (a checkout used for a build has them)."""
    parts = os.path.relpath(os.path.join(folder, name), EXAMPLES).split(os.sep)
    return any(fnmatch.fnmatch(part, pattern) for part in parts for pattern in BUILT)



class WindowsTools:
    OBJECTS = "obj"  # the objects folder of the build under test
    """srclist.exe one folder above the example and the make fragment in
    share/srclist/, as the release zip has them, and the stand-in toolchain
    that logs its calls."""

    def setUp(self):
        super().setUp()
        shutil.copy(harness.OPTIONS.srclist, os.path.join(self.root, "srclist.exe"))
        os.makedirs(os.path.join(self.root, "share"))
        os.rename(os.path.join(self.root, "integration"), os.path.join(self.root, "share", "srclist"))
        self.log = os.path.join(self.root, "cc.log")

    def calls(self):
        """The arguments of each call of the stand-in, in order."""
        return harness.fake_cc_calls(self.log)

    def split(self):
        """The calls as (compiles, links, objcopies)."""
        calls = self.calls()
        compiles = [c for c in calls if "-c" in c]
        links = [c for c in calls if "-o" in c and "-c" not in c and "ihex" not in c]
        objcopies = [c for c in calls if "ihex" in c]
        return compiles, links, objcopies

    def forget_calls(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def the_link(self):
        """The one link call of the last build, or None without one."""
        links = self.split()[1]
        if not links:
            return None
        self.assertEqual(len(links), 1)
        return links[0]

    # What the recipe cases ask, as the stand-in's log shows it.
    def compiled(self):
        return [call[-1] for call in self.split()[0]]

    def object(self, source):
        return object_of(source, self.OBJECTS)

    def image(self, name):
        return self.path(name)

    def error_at(self, line):
        return r"\.\\drivers\\adc\.c:%d:" % line
