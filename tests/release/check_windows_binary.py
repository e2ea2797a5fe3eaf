#!/usr/bin/env python3
"""Checks srclist.exe as Windows will see it.

  check_windows_binary.py --xp-exports DIR --version X.Y.Z --description TEXT --copyright TEXT EXE

- a 32-bit (PE32, i386) console program;
- it imports from KERNEL32 and msvcrt alone: no USER32 or GDI32, whose load
  costs every start and, on Windows 10 and 11, a system-wide lock at exit;
- its header carries no link time, so that every build of a commit is the same file;
- it starts on Windows XP SP3: every function it imports is one that XP's
  KERNEL32 or msvcrt exports (DIR holds one list a DLL), and its header asks
  for no newer Windows than 5.1;
- its version resource, from the project's version, and its manifest:
  asInvoker, Vista to 10/11 supported, and nothing that changes how it runs.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_file import RT_MANIFEST, RT_VERSION, PeFile, version_info  # noqa: E402

XP = (5, 1)
ALLOWED_DLLS = ("kernel32.dll", "msvcrt.dll")
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def check_header(pe, errors):
    if pe.machine != 0x14C:
        errors.append("not an Intel 80386 program (machine %#x)" % pe.machine)
    if pe.subsystem != 3:
        errors.append("not a console program (subsystem %d)" % pe.subsystem)
    if pe.timestamp != 0:
        errors.append("the header carries a link time (%d): two builds of one commit would differ" % pe.timestamp)
    for field, version in (("operating-system version", pe.os_version),
                           ("subsystem version", pe.subsystem_version)):
        if version > XP:
            errors.append("%s %d.%d is newer than Windows XP's 5.1" % (field, *version))


def check_imports(pe, exports_dir, errors):
    imports = pe.imports()
    if not imports:
        errors.append("no imports found")
    for dll, functions in sorted(imports.items()):
        if dll.lower() not in ALLOWED_DLLS:
            errors.append("imports %s, which is neither KERNEL32 nor msvcrt" % dll)
            continue
        list_path = os.path.join(exports_dir, dll.lower().replace(".dll", "") + ".txt")
        with open(list_path) as f:
            exported = set(f.read().split())
        missing = sorted(name for name in functions if name not in exported)
        if missing:
            errors.append("Windows XP's %s lacks %s" % (dll, ", ".join(missing)))
    return imports


def check_version(pe, options, errors):
    blocks = pe.resources(RT_VERSION)
    if len(blocks) != 1:
        errors.append("%d version resources, expected one" % len(blocks))
        return
    file_version, product_version, strings = version_info(blocks[0])
    expected_numbers = tuple(int(part) for part in options.version.split(".")) + (0,)
    for name, numbers in (("file", file_version), ("product", product_version)):
        if numbers != expected_numbers:
            errors.append("%s version %s, expected %s" % (name, numbers, expected_numbers))
    expected = {
        "FileVersion": options.version, "ProductVersion": options.version,
        "FileDescription": options.description, "ProductName": "srclist",
        "LegalCopyright": options.copyright, "InternalName": "srclist", "OriginalFilename": "srclist.exe",
    }
    for name, value in expected.items():
        if strings.get(name) != value:
            errors.append("version string %s is %r, expected %r" % (name, strings.get(name), value))
    print("version: %s" % ", ".join("%s=%s" % item for item in sorted(strings.items())))


def check_manifest(pe, errors):
    blocks = pe.resources(RT_MANIFEST)
    if len(blocks) != 1:
        errors.append("%d manifests, expected one" % len(blocks))
        return
    root = ElementTree.fromstring(blocks[0])
    if root.tag != ASM_V1 + "assembly":
        errors.append("the manifest's root is %s" % root.tag)
    levels = [e.attrib for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != [{"level": "asInvoker", "uiAccess": "false"}]:
        errors.append("requested execution level %r, expected asInvoker without uiAccess" % levels)
    supported = {e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")}
    for guid, name in SUPPORTED_OS.items():
        if guid not in supported:
            errors.append("the manifest does not name Windows %s as supported" % name)
    # activeCodePage, dpiAware, longPathAware, heapType and the like all live here.
    settings = [e.tag for e in root.iter() if e.tag.endswith("}windowsSettings") or "activeCodePage" in e.tag]
    if settings:
        errors.append("the manifest changes how the program runs: %s" % ", ".join(settings))
    if root.find(ASM_V1 + "dependency") is not None:
        errors.append("the manifest asks for side-by-side assemblies")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xp-exports", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--description", required=True)
    parser.add_argument("--copyright", required=True)
    parser.add_argument("exe")
    options = parser.parse_args()
    with open(options.exe, "rb") as f:
        pe = PeFile(f.read())
    errors = []
    check_header(pe, errors)
    imports = check_imports(pe, options.xp_exports, errors)
    check_version(pe, options, errors)
    check_manifest(pe, errors)
    print("imports: " + "; ".join("%s %d" % (dll, len(names)) for dll, names in sorted(imports.items())))
    print("header: operating system %d.%d, subsystem %d.%d" % (*pe.os_version, *pe.subsystem_version))
    for error in errors:
        print("FAIL " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
