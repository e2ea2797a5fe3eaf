#!/usr/bin/env python3
"""Writes a pspad project file with N tree lines, as the editor lays them out.

  make_project.py N OUT

About 64% of the tree lines are C or assembler sources; the rest are virtual
folders and headers, text and make files.
"""

import sys

# One block of 25 tree lines: 16 sources, 9 other lines.
BLOCK = [
    "\t-module{m}", "\t\tmodule{m}\\src\\main_{m}.c", "\t\tmodule{m}\\src\\util_{m}.c",
    "\t\tmodule{m}\\src\\io_{m}.c", "\t\tmodule{m}\\inc\\main_{m}.h", "\t\tmodule{m}\\inc\\util_{m}.h",
    "\t\t+asm", "\t\t\tmodule{m}\\asm\\startup_{m}.S", "\t\t\tmodule{m}\\asm\\vectors_{m}.asm",
    "\t\t\tmodule{m}\\asm\\irq_{m}.s", "\t\tmodule{m}\\drv\\uart_{m}.c", "\t\tmodule{m}\\drv\\spi_{m}.c",
    "\t\tmodule{m}\\drv\\i2c_{m}.C", "\t\tmodule{m}\\drv\\gpio_{m}.c", "\t\tmodule{m}\\drv\\drv_{m}.h",
    "\t\tmodule{m}\\lib\\crc_{m}.c", "\t\tmodule{m}\\lib\\fifo_{m}.c", "\t\tmodule{m}\\lib\\math_{m}.ASM",
    "\t\tmodule{m}\\lib\\lib_{m}.h", "\t\tmodule{m}\\readme_{m}.txt", "\t\tmodule{m}\\Makefile",
    "\t\tmodule{m}\\test\\test_{m}.c", "\t\tmodule{m}\\test\\mock_{m}.c", "\t\tmodule{m}\\test\\test_{m}.h",
    "\t\tmodule{m}\\test\\run_{m}.s",
]


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    lines = ["[Config]", "DefaultCP=0", "SaveRelativePaths=1", "[Project tree]", "firmware"]
    m = 0
    while len(lines) - 5 < count:
        lines.extend(line.format(m=m) for line in BLOCK)
        m += 1
    del lines[5 + count:]
    lines += ["[Open project files]", "0=module0\\src\\main_0.c", "[Selected Project Files]", "Main="]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
