#!/usr/bin/env python3
"""Fails unless the built libquillet.so is self-contained: the SONAME
libquillet.so.1, no NEEDED entry, no undefined symbol, no export beyond the
functions bits2int and int2bits, no function in its symbol table besides
those two (each does its whole job in its own body: a helper that the
compiler left out of line, at -O0 say, would be a call), no executable
stack, and no writable data.

    check_exports.py LIBRARY [READELF]

READELF is the target's readelf (default: readelf); only it reads the file,
so the check runs on the build machine for every target.

A shared library always has some writable sections: the tables that the
dynamic linker fills in while it relocates the module (.dynamic, the GOT
and, on 64-bit POWER's ELFv1, .opd, whose function descriptors are what the
exported symbols point at). Linked with -z relro -z now, those lie in the
GNU_RELRO segment, which the loader makes read-only before any code of the
module runs. The one exception the toolchain leaves is RISC-V's GOT header:
one word holding the address of _DYNAMIC, which its linker places after the
read-only part. Any other writable section (.data, .bss, thread-local
storage) is library state and fails the check.
"""
import os
import re
import subprocess
import sys

LINKER_TABLES = {".dynamic", ".got", ".got.plt"}
MACHINE_TABLES = {"PowerPC64": {".opd"}}


def run(readelf, option, library):
    """readelf's output, in the C locale: its headings and labels are translated."""
    return subprocess.run([readelf, "-W", option, library], check=True,
                          capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C")).stdout


def sections(readelf, library):
    """(name, address, size, flags) of every section."""
    found = []
    for line in run(readelf, "-S", library).splitlines():
        match = re.match(r"\s*\[\s*\d+\]\s+(.*)", line)
        fields = match.group(1).split() if match else []
        if len(fields) in (9, 10) and fields[0] != "Name":
            flags = fields[6] if len(fields) == 10 else ""
            found.append((fields[0], int(fields[2], 16), int(fields[4], 16), flags))
    return found


def segments(readelf, library):
    """type -> list of (address, memory size, flags) of the program headers."""
    found = {}
    for line in run(readelf, "-l", library).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[1].startswith("0x") and fields[-1].startswith("0x"):
            found.setdefault(fields[0], []).append(
                (int(fields[2], 16), int(fields[5], 16), "".join(fields[6:-1])))
    return found


def main(library, readelf="readelf"):
    problems = []
    dynamic = run(readelf, "-d", library)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic)
    if needed:
        problems.append(f"NEEDED entries: {needed}")
    soname = re.findall(r"\(SONAME\)\s+Library soname: \[(.*)\]", dynamic)
    if soname != ["libquillet.so.1"]:
        problems.append(f"SONAME is {soname}")
    for tag in ("INIT", "FINI", "INIT_ARRAY", "FINI_ARRAY", "TEXTREL"):
        if re.search(rf"\({tag}\)", dynamic):
            problems.append(f"dynamic section has {tag}")

    # The dynamic symbol table: every global symbol is defined, and the
    # defined ones are exactly the two functions.
    exports, undefined = {}, []
    for line in run(readelf, "--dyn-syms", library).splitlines():
        symbol = re.match(r"\s*\d+:\s+\S+\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s*(\S*)", line)
        if not symbol or symbol.group(2) == "LOCAL":
            continue
        kind, _, index, name = symbol.groups()
        if index == "UND":
            undefined.append(name)
        else:
            exports[name] = kind
    if undefined:
        problems.append(f"undefined symbols: {sorted(undefined)}")
    if exports != {"bits2int": "FUNC", "int2bits": "FUNC"}:
        problems.append(f"exports (name: type): {exports}")

    # The full symbol table, where the library is not stripped: its
    # functions, local ones included, are the two exports.
    functions = set()
    for line in run(readelf, "--syms", library).splitlines():
        symbol = re.match(r"\s*\d+:\s+\S+\s+\d+\s+FUNC\s+\S+\s+\S+\s+\S+\s+(\S+)", line)
        if symbol:
            functions.add(symbol.group(1))
    if functions - {"bits2int", "int2bits"}:
        problems.append(f"functions besides the exports: {sorted(functions - {'bits2int', 'int2bits'})}")

    machine = re.search(r"Machine:\s+(.*)", run(readelf, "-h", library)).group(1).strip()
    headers = segments(readelf, library)
    relro = headers.get("GNU_RELRO", [])
    for name, address, size, flags in sections(readelf, library):
        if "W" not in flags or "A" not in flags or size == 0:
            continue
        if name not in LINKER_TABLES | MACHINE_TABLES.get(machine, set()):
            problems.append(f"writable data: {name} of {size} bytes")
        elif not any(start <= address and address + size <= start + length
                     for start, length, _ in relro):
            if not (machine == "RISC-V" and name == ".got" and size == 8):
                problems.append(f"{name} of {size} bytes stays writable (outside GNU_RELRO)")

    stack = headers.get("GNU_STACK", [])
    if len(stack) != 1 or "E" in stack[0][2]:
        problems.append(f"stack not marked non-executable: GNU_STACK {stack}")
    for kind, entries in headers.items():
        if any("W" in flags and "E" in flags for _, _, flags in entries):
            problems.append(f"{kind} segment both writable and executable")

    for problem in problems:
        print(f"{library}: {problem}")
    print(f"export check ({machine}):", "failed" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
