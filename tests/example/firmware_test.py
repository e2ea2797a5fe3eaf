#!/usr/bin/env python3
"""The example's image, built with make: in QEMU, its vector table, and its parts on the target."""

import glob
import os
import re
import shlex
import struct
import subprocess
import sys
import unittest

import common
import harness
from common import (CRASH, CRASH_LDFLAGS, EXAMPLES, HOST_SOURCES, HOST_TEST, NEEDS_MEMORY_FUNCTIONS, QEMU, TARGET_TEST,
                    TOOLCHAIN, ExampleCopy, Firmware, MakeBuild)


class FirmwareTest(ExampleCopy, MakeBuild, Firmware, unittest.TestCase):
    NEEDS = TOOLCHAIN + (QEMU,)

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
        self.assertTrue(reset & 1 and 0x08000000 <= reset < 0x08000000 + 64 * 1024, hex(reset))
        # The stack takes RAM's first 2 KiB, .data and .bss follow, and what
        # the image says is left of RAM is what is left.
        symbols = self.symbols(self.path("board.elf"))
        self.assertEqual(stack, 0x20000000 + 2048)
        self.assertEqual(symbols["_sdata"][0], stack)
        self.assertGreater(symbols["_ebss"][0], stack)
        self.assertEqual(symbols["_ram_free"][0], 0x20000000 + 20 * 1024 - symbols["_ebss"][0])
        # A loader writes only what the file holds: no segment has zeros
        # (.bss) for it to write into flash, or over RAM as the part has it.
        segments = subprocess.run(["arm-none-eabi-readelf", "-lW", self.path("board.elf")], capture_output=True,
                                  text=True, check=True).stdout
        for physical, file_size, memory_size in re.findall(
                r"(?m)^\s*LOAD\s+\S+\s+\S+\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)", segments):
            self.assertEqual(file_size, memory_size, segments)

    def test_image_boots_and_reports_in_the_emulator(self):
        self.built()
        self.assert_boots(self.path("board.elf"))

    def test_vector_table_has_every_interrupt_and_takes_overrides(self):
        self.built()
        self.assert_vector_table(self.path("board.elf"), {28: "TIM2_IRQHandler"})
        # A source that defines a handler by its name takes its vector.
        self.add_source(b"\tdrivers\\serial_irq.c", "drivers/serial_irq.c",
                        "void USART1_IRQHandler(void);\nvolatile int received;\nvoid USART1_IRQHandler(void) { ++received; }\n")
        self.built()
        vectors = self.vectors(self.path("board.elf"))
        self.assertEqual(vectors[16 + 37], self.symbols(self.path("board.elf"))["USART1_IRQHandler"][0] | 1)

    def test_flashing_commands_of_the_page_run(self):
        # Each command of the page's flashing block as it stands, in the
        # project's folder, with Debian's tool of that name: with no board
        # here, each must stop for want of the adapter or the port, and for
        # nothing else (a command line it refuses, a file it cannot take).
        harness.need_programs(self, "st-flash", "openocd", "stm32flash")
        for device in glob.glob("/sys/bus/usb/devices/*/idVendor"):
            with open(device) as f:
                if f.read().strip() == "0483":  # ST's: an ST-Link may be plugged in, and would be flashed
                    self.skipTest("an ST device is on this machine's USB")
        self.built()
        with open(os.path.join(EXAMPLES, "README.md")) as f:
            block = re.search(r"\*\*Flashing the board\.\*\*.*?```sh\n(.*?)```", f.read(), re.S).group(1)
        commands = [shlex.split(line) for line in block.splitlines() if line.strip()]
        stops = {"st-flash": ["Couldn't find any ST-Link devices"], "openocd": ["Error: open failed"],
                 # The port is the reader's own; here one that is not there.
                 "stm32flash": ["Using Parser : Intel HEX", "Failed to open port: " + self.path("no-port")]}
        self.assertEqual(sorted(command[0] for command in commands), sorted(stops))
        for command in commands:
            if command[0] == "stm32flash" and command[-1].startswith(("/dev/", "COM")):
                command[-1] = self.path("no-port")
            result = subprocess.run(command, cwd=self.project, stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True, timeout=60)
            self.assertNotEqual(result.returncode, 0, command)
            for text in stops[command[0]]:
                self.assertIn(text, result.stdout + result.stderr, command)

    def test_a_source_that_needs_the_memory_functions_links(self):
        self.add_source(b"\tlib\\table.c", "lib/table.c", NEEDS_MEMORY_FUNCTIONS)
        self.built()
        self.assertIn("lib/table.c.o", " ".join(self.linked_objects()))
        # It does need them: without lib/mem.c in the tree, the link fails.
        self.edit_tree(b"\t\tlib\\mem.c", None)
        result = self.make()
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"undefined reference to .mem(set|cpy).")

    def test_a_fault_releases_the_fan_pin(self):
        # A fault once the main loop runs ends in Default_Handler, which must
        # put the fan's PWM pin, PA8, back to a floating input, as reset
        # leaves it: the fan then pulls its input up and runs at full speed.
        # QEMU does not model GPIOA, but logs every write to it.
        self.add_source(b"\tlib\\crash.c", "lib/crash.c", CRASH)
        self.built(CRASH_LDFLAGS)
        log = os.path.join(self.root, "unimplemented.log")
        frames = self.boot(self.path("board.elf"), seconds=2, log=log)
        self.assertEqual(len(frames), 4 * 11)  # the loop ran until the fault, which sent nothing more
        with open(log) as f:
            crh = [int(value, 16) & 0xF for value in re.findall(
                r"GPIOA: unimplemented device write \(size 4, offset 0x004, value (0x[0-9a-f]+)\)", f.read())]
        self.assertIn(0xE, crh)  # the timer's open-drain output, set by pwm_init
        # RM0008 9.2.2: MODE 00 is an input; CNF 01 a floating one.
        self.assertEqual(crh[-1], 0x4, [hex(c) for c in crh])

    def host_build(self, *defines):
        """The drivers, main.c and tests/firmware/host_test.c, for this
        machine: its registers in memory. The result of the build."""
        flags = ["-std=c11", "-O1", "-Wall", "-Wextra", "-Werror", "-DHOST_TEST", "-I", self.project, *defines]
        objects = []
        for source in HOST_SOURCES + HOST_TEST:
            objects.append(os.path.join(self.root, os.path.basename(source) + ".o"))
            extra = ["-Dmain=firmware_main"] if source == "main.c" else []
            result = subprocess.run(["gcc", *flags, *extra, "-x", "c", "-c", "-o", objects[-1],
                                     os.path.join(self.project, source)], capture_output=True, text=True, timeout=60)
            if result.returncode != 0:
                return result
        program = os.path.join(self.root, "host_test")
        return subprocess.run(["gcc", "-o", program, *objects, "-lm"], capture_output=True, text=True, timeout=60)

    def set_config(self, **settings):
        with open(self.path("config.h")) as f:
            config = f.read()
        for name, value in settings.items():
            # The value is all up to its comment: GPIO_PIN(A, 8) holds a blank.
            config, count = re.subn(r"(?m)^#define %s [^\n]*?(?=\s*/\*|$)" % name,
                                    lambda _: "#define %s %s" % (name, value), config)
            self.assertEqual(count, 1, name)
        with open(self.path("config.h"), "w") as f:
            f.write(config)

    # What the page says the board does, as the firmware ships: a Blue Pill's
    # 8 MHz crystal to 72 MHz, frames at 57600 baud about 9.8 times a second,
    # the fan's PWM at 25 kHz, and the curve's duties at and beyond its points.
    PAGE_FIGURES = {"system_clock_hz": 72000000, "baud": 57600, "pwm_hz": 25000, "frames_a_second": 9.8,
                    "duty_permille_at_20C": 200, "duty_permille_at_40C": 400, "duty_permille_at_55C": 800,
                    "duty_permille_at_80C": 1000}

    def test_firmware_against_the_model_of_the_part(self):
        # The board as shipped, and other crystals and clocks (32 MHz takes
        # one wait state of the flash): the clock tree, the fan's input, the
        # baud rate, the watchdog and the frames as the part would give them,
        # and no rule of the manual broken. The model's crystal is the
        # board's, not config.h's: the Blue Pill's 8 MHz unless named.
        for crystal, clock in ((None, None), ("12000000", "48000000"), ("12000000", "24000000"),
                               ("8000000", "32000000")):
            defines = []
            if crystal:
                self.set_config(HSE_CLOCK_HZ=crystal, PLL_CLOCK_HZ=clock)
                defines = ["-DBOARD_HSE_HZ=%s.0" % crystal]
            build = self.host_build(*defines)
            self.assertEqual(build.returncode, 0, build.stderr)
            result = subprocess.run([os.path.join(self.root, "host_test")], capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            lines = result.stdout.splitlines()
            self.assertEqual([l for l in lines if l.startswith(("FAILED", "RULE BROKEN"))], [], (crystal, clock))
            self.assertEqual(lines[-1], "0 failed")
            self.assertGreater(len([l for l in lines if l.startswith("ok ")]), 200)
            if crystal is None:
                figures = {name: float(value) for _, name, value in (l.split() for l in lines
                                                                     if l.startswith("figure "))}
                self.assertEqual(figures.keys(), self.PAGE_FIGURES.keys())
                for name, expected in self.PAGE_FIGURES.items():
                    # The curve's 55 degrees C reads within half a degree, 5 of the duty's permille.
                    self.assertAlmostEqual(figures[name], expected, delta=max(expected * 0.005, 0.1, 5 * (
                        "duty" in name)), msg=name)

    def test_settings_the_part_cannot_take_fail_the_build(self):
        with open(os.path.join(EXAMPLES, "config.h")) as f:
            original = f.read()
        for settings, message in (({"PLL_CLOCK_HZ": "80000000"}, "the part runs at 72 MHz at most"),
                                  ({"PLL_CLOCK_HZ": "68000000"}, "not a whole multiple"),
                                  ({"HSE_CLOCK_HZ": "4000000"}, "the PLL multiplies by 2 to 16"),
                                  ({"HSE_CLOCK_HZ": "2000000", "PLL_CLOCK_HZ": "16000000"}, "4 to 16 MHz"),
                                  ({"HSE_CLOCK_HZ": "4000000", "PLL_CLOCK_HZ": "8000000"},
                                   "the output of the PLL is 16 MHz at least"),
                                  ({"UART_BAUD": "230400"}, "too far off on HSI"),
                                  ({"HSI_DRIFT_PERMILLE": "25"}, "HSI_DRIFT_PERMILLE: with UART_PEER_ERROR_PERMILLE"),
                                  ({"UART_PEER_ERROR_PERMILLE": "20"}, "with UART_PEER_ERROR_PERMILLE for the other end"),
                                  ({"FAN_PWM_HZ": "30000"}, "a 4-wire fan takes 21 to 28 kHz"),
                                  ({"WATCHDOG_TIMEOUT_MS": "100"}, "too short for LOOP_PERIOD_MS"),
                                  ({"WATCHDOG_TIMEOUT_MS": "30000"}, "the watchdog takes 1 ms to 26 s"),
                                  ({"FAN_STALL_MS": "100"}, "at least two periods of the loop"),
                                  ({"FAN_CURVE_2_DECI_C": "200"}, "the temperatures must rise"),
                                  ({"FAN_CURVE_3_PERMILLE": "300"}, "a duty falls"),
                                  ({"FAN_CURVE_1_PERMILLE": "100"}, "a duty below the minimum"),
                                  ({"FAN_CURVE_4_DECI_C": "1300"}, "outside -40 to 120 degrees C"),
                                  ({"NTC_BETA_K": "3435"}, "compute it again"),
                                  ({"HSE_CLOCK_HZ": "14745600", "PLL_CLOCK_HZ": "58982400"},
                                   "the tachometer counts microseconds: a whole number of MHz"),
                                  ({"NTC_SERIES_OHMS": "60000"}, "the 50 kOhm of source resistance that the ADC takes"),
                                  # The pins are the drivers': each refuses one it cannot drive.
                                  ({"PIN_FAN_PWM": "GPIO_PIN(B, 6)"}, "PIN_FAN_PWM: this driver drives TIM1_CH1"),
                                  ({"PIN_FAN_TACH": "GPIO_PIN(A, 1)"}, "PIN_FAN_TACH: this driver times TIM2_CH1"),
                                  ({"PIN_UART_TX": "GPIO_PIN(A, 2)"}, "this driver runs USART1"),
                                  ({"NTC_ADC_CHANNEL": "2"}, "NTC_ADC_CHANNEL: not the ADC channel of PIN_NTC"),
                                  ({"PIN_NTC": "GPIO_PIN(B, 0)", "NTC_ADC_CHANNEL": "8", "PIN_FAN_TACH": "GPIO_PIN(A, 0)"},
                                   None)):
            with open(self.path("config.h"), "w") as f:
                f.write(original)
            self.set_config(**settings)
            build = self.host_build()
            if message is None:  # what the part has as well
                self.assertEqual(build.returncode, 0, build.stderr)
                continue
            self.assertNotEqual(build.returncode, 0, settings)
            self.assertIn(message, build.stderr, settings)

    def test_parts_run_on_the_target(self):
        # q15_mul, the memory functions and the constructors, built with the
        # example's start-up code and linker script, run in QEMU and print
        # through semihosting.
        flags = ["-mcpu=cortex-m3", "-mthumb", "-Os", "-g", "-Wall", "-Wextra", "-ffreestanding", "-fno-builtin",
                 "-I", self.project]
        objects = []
        for source, language in (("startup/crt0.S", "assembler-with-cpp"), ("startup/vectors.asm", "assembler"),
                                 ("lib/mem.c", "c"), ("lib/fixmath.S", "assembler-with-cpp"),
                                 ("lib/FLASH.ASM", "assembler"), (TARGET_TEST, "c")):
            objects.append(os.path.join(self.root, os.path.basename(source) + ".o"))
            subprocess.run(["arm-none-eabi-gcc", *flags, "-x", language, "-c", "-o", objects[-1],
                            os.path.join(self.project, source)], check=True, timeout=60)
        elf = os.path.join(self.root, "target_test.elf")
        subprocess.run(["arm-none-eabi-gcc", "-mcpu=cortex-m3", "-mthumb", "-nostdlib", "-T",
                        self.path("startup/linker.ld"), "-o", elf, *objects, "-lgcc"], check=True, timeout=60)
        log = os.path.join(self.root, "unimplemented.log")
        # RAM full of noise, as after power-up, for the reset handler to clear.
        noise = os.path.join(self.root, "ram-noise.bin")
        with open(noise, "wb") as f:
            f.write(bytes((n * 167 + 13) & 0xFF or 0x5A for n in range(6 * 1024)))
        result = subprocess.run([QEMU, "-M", "stm32vldiscovery", "-kernel", elf, "-nographic", "-monitor", "none",
                                 "-device", "loader,file=%s,addr=0x20000800,force-raw=on" % noise,
                                 "-serial", "null", "-semihosting-config", "enable=on,target=native",
                                 "-icount", "shift=6", "-d", "unimp", "-D", log],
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
        checks = [l for l in lines if l.startswith(("ok ", "FAILED "))]
        self.assertEqual([l for l in checks if not l.startswith("ok ")], [])
        self.assertEqual(len(checks), 11, checks)
        # flash_init wrote FLASH_ACR (RM0008 3.3.3): LATENCY 2, PRFTBE. QEMU
        # does not model the flash interface, but logs what reaches it.
        self.assertIn("flash_init 2", lines)
        with open(log) as f:
            log_text = f.read()
            writes = re.findall(r"Flash Int: unimplemented device write \(size 4, offset (0x[0-9a-f]+), value "
                                r"(0x[0-9a-f]+)\)", log_text)
        self.assertEqual([(int(offset, 16), int(value, 16)) for offset, value in writes], [(0, 0x12)])
        # No wait refreshed the watchdog, which QEMU does not model but logs:
        # a wait that never ends must end in the watchdog's reset.
        refreshes = log_text.count("IWDG: unimplemented device write")
        self.assertEqual(refreshes, 0, "%d writes to the watchdog" % refreshes)
        # 100 ms at the record's 72 MHz core (APB1 at 36): 7,200,000 of the
        # timer's ticks, and not 2 % more, in the middle of its range and
        # across its wrap. Under -icount each instruction takes the same
        # time, so a wait that drops the cycles it counted, or takes the wrap
        # for a jump, shows.
        for line in ("wait_time 100000 ticks ", "wait_time 100000 across the wrap ticks "):
            ticks = [int(l.split()[-1]) for l in lines if l.startswith(line)]
            self.assertEqual(len(ticks), 1, lines)
            self.assertTrue(7200000 <= ticks[0] <= 7344000, "%s%d" % (line, ticks[0]))
        # The clock drops to 8 MHz at the wrap, `start` ticks into the wait
        # (about 25 ms at 72 MHz): the rest of the 100 ms at 8 ticks a
        # microsecond, as after a crystal failure's NMI.
        changed = [l.split() for l in lines if l.startswith("wait_time 100000 across a change of clock ")]
        self.assertEqual(len(changed), 1, lines)
        start, ticks = int(changed[0][-3]), int(changed[0][-1])
        expected = start + 8 * (100000 - start / 72)
        self.assertTrue(expected <= ticks <= expected * 1.02, "%d ticks, %d expected" % (ticks, expected))


if __name__ == "__main__":
    sys.exit(harness.main(FirmwareTest))
