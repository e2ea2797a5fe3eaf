"""Reads what the Windows loader and Explorer read from a 32-bit PE file: its
headers, its imports and its resources (the version block and the manifest).

Only as much of the format as srclist.exe needs; anything unexpected raises
ValueError rather than being guessed at.
"""

import struct

RT_VERSION = 16
RT_MANIFEST = 24


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, self.timestamp, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = self.u16(opt)
        if self.magic != 0x10B:
            raise ValueError("not a PE32 optional header (magic %#x)" % self.magic)
        self.os_version = (self.u16(opt + 40), self.u16(opt + 42))
        self.subsystem_version = (self.u16(opt + 48), self.u16(opt + 50))
        self.subsystem = self.u16(opt + 68)
        directory_count = self.u32(opt + 92)
        self.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(directory_count)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            _, vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, raw_size), raw_ptr))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for vaddr, size, raw_ptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw_ptr + rva - vaddr
        raise ValueError("address %#x is in no section" % rva)

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """{DLL name: [function names]}; a function imported by ordinal is '#N'."""
        rva, _ = self.directories[1]
        result = {}
        entry = self.offset(rva)
        while True:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, entry)
            if name == 0:
                return result
            functions = result.setdefault(self.c_string(name), [])
            thunk = self.offset(lookup or first_thunk)
            while True:
                value = self.u32(thunk)
                if value == 0:
                    break
                functions.append("#%d" % (value & 0xFFFF) if value & 0x80000000 else self.c_string(value + 2))
                thunk += 4
            entry += 20

    def resources(self, kind):
        """The data of every resource of this type, in directory order."""
        rva, size = self.directories[2]
        if size == 0:
            return []
        base = self.offset(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                yield ident, target

        def leaves(target):
            if target & 0x80000000:
                for _, child in entries(target & 0x7FFFFFFF):
                    yield from leaves(child)
            else:
                data_rva, data_size = struct.unpack_from("<II", self.data, base + target)
                start = self.offset(data_rva)
                yield self.data[start:start + data_size]

        return [leaf for ident, target in entries(0) if ident == kind for leaf in leaves(target)]


def version_info(block):
    """A VS_VERSIONINFO block: (file version, product version, {string name: value})."""

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        end = offset + length
        key_end = offset + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[offset + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        # A text value's length counts UTF-16 characters, a binary one's bytes.
        value_size = value_length * 2 if kind == 1 else value_length
        value = block[value_start:value_start + value_size]
        children = []
        child = (value_start + value_size + 3) & ~3
        while child < end:
            children.append(node(child))
            child = (child + struct.unpack_from("<H", block, child)[0] + 3) & ~3
        return key, kind, value, children

    key, _, fixed, children = node(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        raise ValueError("no VS_VERSION_INFO with a fixed file info")
    ms, ls, pms, pls = struct.unpack_from("<IIII", fixed, 8)
    split = lambda high, low: (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    strings = {}
    for child_key, _, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, _, values in tables:
                for name, _, value, _ in values:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return split(ms, ls), split(pms, pls), strings
