#!/usr/bin/env python3
"""Checks that srclist.exe is a 32-bit console program that needs only DLLs every Windows has."""

import re
import subprocess
import sys

ALLOWED = {"kernel32.dll", "user32.dll", "msvcrt.dll"}


def main():
    objdump, exe = sys.argv[1], sys.argv[2]
    headers = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    errors = []
    if "file format pei-i386" not in headers:
        errors.append("not an Intel 80386 PE file")
    if not re.search(r"^Magic\s+010b\s+\(PE32\)", headers, re.M):
        errors.append("not PE32")
    if not re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", headers, re.M):
        errors.append("not a console program")
    dlls = {name.lower() for name in re.findall(r"DLL Name:\s*(\S+)", headers)}
    if not dlls:
        errors.append("no imports found")
    if dlls - ALLOWED:
        errors.append("imports DLLs that not every Windows has: %s" % ", ".join(sorted(dlls - ALLOWED)))
    if "user32.dll" not in dlls:
        errors.append("does not import USER32 (CharToOemBuffA)")
    for error in errors:
        print("FAIL " + error)
    print("imports: " + ", ".join(sorted(dlls)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
