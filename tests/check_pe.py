#!/usr/bin/env python3
"""Fails unless the built quillet.dll is, as a file, the module every host
expects, whichever toolchain linked it: the export table (name, ordinal base
1, int2bits @1, bits2int @2, names sorted, no forwarders), no imports, no
resources, no thread storage, no writable or shared data, and nothing that
differs from one build to the next or names the build machine: time stamps 0
(or link.exe's /Brepro hash, which its Repro debug entry declares, or
SOURCE_DATE_EPOCH when it is set), a debug
directory that names the PDB by file name alone, and no build path anywhere.
Its header claims what binary scanners look for: DYNAMIC_BASE (ASLR) and
NX_COMPAT (DEP), NO_SEH on x86 (the module has no exception handlers; x64
has no frame-based ones to declare), HIGH_ENTROPY_VA on x64 and ARM64. The
machine is the build's (--machine: x86 0x14C with a PE32 header, x64 0x8664
or ARM64 0xAA64 with a PE32+ one). The same check of a copy whose header
claims none of these flags, and of one that names another machine, must
refuse each, which proves it.

    check_pe.py [--machine x86|x64|ARM64] quillet.dll [path that must not occur in it]...
"""
import os
import struct
import sys

EXPORT, IMPORT, RESOURCE, TLS, BOUND_IMPORT, IAT, DELAY_IMPORT, CLR = 0, 1, 2, 9, 11, 12, 13, 14
DEBUG = 6
CODEVIEW, REPRO = 2, 16
MEM_EXECUTE, MEM_WRITE, MEM_SHARED = 0x20000000, 0x80000000, 0x10000000
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT, NO_SEH = 0x20, 0x40, 0x100, 0x400
DLL_CHARACTERISTICS = 70  # offset in the optional header, PE32 and PE32+ alike
# Each machine's type and whether its optional header is PE32+.
MACHINES = {"x86": (0x14C, False), "x64": (0x8664, True), "ARM64": (0xAA64, True)}


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine_at = pe + 4
        (self.machine, sections, self.timestamp, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.pe32plus = magic == 0x20B
        self.dll_characteristics_at = optional + DLL_CHARACTERISTICS
        self.dll_characteristics = struct.unpack_from("<H", data, self.dll_characteristics_at)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.entry = struct.unpack_from("<I", data, optional + 16)[0]
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            name, vsize, rva, rawsize, raw = struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
            flags = struct.unpack_from("<I", data, optional + optional_size + 40 * i + 36)[0]
            self.sections.append((name.rstrip(b"\0").decode(), rva, max(vsize, rawsize), raw, flags))

    def section(self, rva):
        return next((s for s in self.sections if s[1] <= rva < s[1] + s[2]), None)

    def offset(self, rva):
        _, start, _, raw, _ = self.section(rva)
        return raw + rva - start

    def u32(self, rva, index=0):
        return struct.unpack_from("<I", self.data, self.offset(rva) + 4 * index)[0]

    def u16(self, rva, index=0):
        return struct.unpack_from("<H", self.data, self.offset(rva) + 2 * index)[0]

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode()


def exports(image, fixed, problems):
    rva, size = image.directories[EXPORT]
    if not rva:
        problems.append("no export directory")
        return
    stamp, name = image.u32(rva, 1), image.string(image.u32(rva, 3))
    base, functions, names = image.u32(rva, 4), image.u32(rva, 5), image.u32(rva, 6)
    table, name_table, ordinal_table = image.u32(rva, 7), image.u32(rva, 8), image.u32(rva, 9)
    if name != "quillet.dll" or base != 1 or functions != 2 or names != 2:
        problems.append(f"export table of {name}: base {base}, {functions} functions, {names} names")
        return
    listed = [(image.string(image.u32(name_table, i)), base + image.u16(ordinal_table, i)) for i in range(2)]
    if listed != [("bits2int", 2), ("int2bits", 1)]:
        problems.append(f"exports (name, ordinal) in table order: {listed}")
    for i in range(2):
        target = image.u32(table, i)
        where = image.section(target)
        if rva <= target < rva + size or where is None or not where[4] & MEM_EXECUTE:
            problems.append(f"ordinal {base + i} is no function of the module")
    if not fixed(stamp):
        problems.append(f"export directory time stamp {stamp:#x}")


def debug_entries(image, problems):
    """Returns whether a Repro entry declares the time stamps to be hashes."""
    rva, size = image.directories[DEBUG] if len(image.directories) > DEBUG else (0, 0)
    repro = False
    for i in range(size // 28 if rva else 0):
        kind, _, address = image.u32(rva, 7 * i + 3), image.u32(rva, 7 * i + 4), image.u32(rva, 7 * i + 5)
        repro |= kind == REPRO
        if kind == CODEVIEW:
            record = image.data[image.offset(address):]
            pdb = record[24:record.index(b"\0", 24)].decode(errors="replace")
            if any(mark in pdb for mark in "/\\:"):
                problems.append(f"debug directory names {pdb}")
    return repro


def security_flags(image, problems):
    """The header's claims that loaders and scanners read."""
    wanted = {"DYNAMIC_BASE": DYNAMIC_BASE, "NX_COMPAT": NX_COMPAT}
    wanted.update({"HIGH_ENTROPY_VA": HIGH_ENTROPY_VA} if image.pe32plus else {"NO_SEH": NO_SEH})
    lacking = [name for name, flag in wanted.items() if not image.dll_characteristics & flag]
    if lacking:
        problems.append(f"DLL characteristics {image.dll_characteristics:#06x} lack {' '.join(lacking)}")
    return lacking


def check(data, build_paths, machine=None):
    """The problems of the image in data, each a line."""
    image = Image(data)
    problems = []
    if machine is not None and (image.machine, image.pe32plus) != MACHINES[machine]:
        problems.append(f"machine {image.machine:#06x} with a {'PE32+' if image.pe32plus else 'PE32'} header, "
                        f"expected {machine}'s {MACHINES[machine][0]:#06x} with "
                        f"{'PE32+' if MACHINES[machine][1] else 'PE32'}")
    if not image.characteristics & 0x2000:
        problems.append("not a DLL")
    security_flags(image, problems)
    # A time stamp may be 0, a hash that a Repro entry declares, or the
    # SOURCE_DATE_EPOCH that ld writes when it is set.
    repro = debug_entries(image, problems)
    fixed = lambda stamp: stamp == 0 or repro or str(stamp) == os.environ.get("SOURCE_DATE_EPOCH")
    if not fixed(image.timestamp):
        problems.append(f"link time stamp {image.timestamp:#x}")
    exports(image, fixed, problems)
    for entry, what in ((IMPORT, "imports"), (DELAY_IMPORT, "delay-load imports"),
                        (BOUND_IMPORT, "bound imports"), (IAT, "an import address table"),
                        (RESOURCE, "resources"), (TLS, "thread storage"), (CLR, ".NET metadata")):
        rva, size = image.directories[entry]
        # ld writes an import directory that holds only its terminator.
        if rva and not (entry == IMPORT and image.u32(rva, 3) == 0):
            problems.append(f"carries {what}")
    for name, _, size, _, flags in image.sections:
        if flags & MEM_SHARED or (flags & MEM_WRITE and size and name != ".idata"):
            problems.append(f"writable or shared section {name} of {size} bytes")
    if not image.entry or not (image.section(image.entry) or (0, 0, 0, 0, 0))[4] & MEM_EXECUTE:
        problems.append("no entry routine")
    for build_path in build_paths:
        for form in {build_path, build_path.replace("/", "\\")}:
            if form.encode() in data:
                problems.append(f"names the build path {form}")
    return problems


def main(*arguments):
    machine = None
    if arguments[:1] == ("--machine",):
        machine, arguments = arguments[1], arguments[2:]
        if machine not in MACHINES:
            print(f"check_pe.py: --machine {machine}: not one of {', '.join(MACHINES)}")
            return 2
    path, build_paths = arguments[0], arguments[1:]
    with open(path, "rb") as file:
        data = file.read()
    problems = check(data, build_paths, machine)
    # The stand-ins: the same file, its header claiming none of the flags;
    # and naming another machine of the other header kind.
    image = Image(data)
    stand_in = bytearray(data)
    struct.pack_into("<H", stand_in, image.dll_characteristics_at,
                     image.dll_characteristics & ~(HIGH_ENTROPY_VA | DYNAMIC_BASE | NX_COMPAT | NO_SEH))
    refused = [problem for problem in check(bytes(stand_in), build_paths, machine) if problem not in problems]
    print(f"stand-in without the header's flags: {'; '.join(refused) or 'NOT REFUSED'}")
    if not refused:
        problems.append("the check passes a copy whose header lacks the flags")
    if machine is not None:
        stand_in = bytearray(data)
        other = next(m for m, (_, wide) in MACHINES.items() if m != machine and wide == MACHINES[machine][1]) \
            if machine != "x86" else "x64"
        struct.pack_into("<H", stand_in, image.machine_at, MACHINES[other][0])
        refused = [problem for problem in check(bytes(stand_in), build_paths, machine) if problem not in problems]
        print(f"stand-in naming {other}: {'; '.join(refused) or 'NOT REFUSED'}")
        if not refused:
            problems.append(f"the check passes a copy that names {other}")

    for problem in problems:
        print(f"{path}: {problem}")
    print("PE check:", "failed" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
