#!/usr/bin/env python3
"""Fails unless the host program that quillet.lib linked imports the two
functions by name from quillet.dll and nothing else, for the machine given:
where no emulator runs the target's programs (ARM64 here), that is what a
Windows loader would resolve, and so what the import library is proven by.

    check_imports.py x86|x64|ARM64 host.exe
"""
import struct
import sys

MACHINES = {"x86": 0x14C, "x64": 0x8664, "ARM64": 0xAA64}


def imports(data):
    """(machine, [(dll, [names])]) of a PE image."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    machine, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20B
    directories = optional + (112 if wide else 96)
    sections = [struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i) for i in range(count)]

    def offset(rva):
        for _, size, start, raw_size, raw in sections:
            if start <= rva < start + max(size, raw_size):
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} in no section")

    def string(rva):
        at = offset(rva)
        return data[at:data.index(b"\0", at)].decode()

    table = struct.unpack_from("<I", data, directories + 8)[0]
    found = []
    while table:
        lookup, _, _, name, _ = struct.unpack_from("<IIIII", data, offset(table))
        if not name:
            break
        names, entry = [], offset(lookup)
        while True:
            value = struct.unpack_from("<Q" if wide else "<I", data, entry)[0]
            if not value:
                break
            by_ordinal = value >> (63 if wide else 31)
            names.append(f"#{value & 0xFFFF}" if by_ordinal else string((value & 0x7FFFFFFF) + 2))
            entry += 8 if wide else 4
        found.append((string(name), sorted(names)))
        table += 20
    return machine, found


def main(machine, path):
    with open(path, "rb") as file:
        found_machine, found = imports(file.read())
    problems = []
    if found_machine != MACHINES[machine]:
        problems.append(f"machine {found_machine:#06x}, expected {machine}'s {MACHINES[machine]:#06x}")
    if found != [("quillet.dll", ["bits2int", "int2bits"])]:
        problems.append(f"imports {found}, expected bits2int and int2bits by name from quillet.dll alone")
    for problem in problems:
        print(f"{path}: {problem}")
    print("import check:", "failed" if problems else "passed", found)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
