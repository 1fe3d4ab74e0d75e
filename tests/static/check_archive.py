#!/usr/bin/env python3
"""Fails unless the static archive holds the library alone: the machine
code of its objects defines exactly the global functions bits2int and
int2bits, and leaves no symbol undefined (the library calls nothing, so a
program that links it needs nothing more).

    check_archive.py ARCHIVE [READELF]

READELF is the target's readelf (default: readelf). It reads each object's
own symbol table, which describes the machine code also in GCC's fat LTO
objects (nm would list the LTO symbol table there, which knows nothing of
calls that code generation adds). GCC marks each LTO object with a hidden
weak symbol named after its source file; those are ignored.
"""
import re
import subprocess
import sys

FUNCTIONS = {"bits2int", "int2bits"}


def symbols(readelf, archive):
    """(member, type, binding, visibility, section, name) of every symbol."""
    found = []
    member = ""
    output = subprocess.run([readelf, "-sW", archive], check=True, capture_output=True, text=True).stdout
    for line in output.splitlines():
        match = re.match(r"File: .*\((.*)\)$", line)
        if match:
            member = match.group(1)
        fields = line.split()
        if len(fields) == 8 and fields[0].endswith(":") and fields[0] != "Num:":
            found.append((member, fields[3], fields[4], fields[5], fields[6], fields[7]))
    return found


def main(archive, readelf="readelf"):
    problems = []
    undefined, defined = [], []
    for member, kind, binding, visibility, section, name in symbols(readelf, archive):
        if binding == "LOCAL":
            continue
        lto_marker = (kind, binding, visibility) == ("NOTYPE", "WEAK", "HIDDEN") and \
            name.startswith(member.removesuffix(".o").removesuffix(".obj") + ".")
        if section == "UND":
            undefined.append(name)
        elif not lto_marker:
            defined.append((name, kind, binding, visibility))
    if undefined:
        problems.append(f"undefined symbols: {' '.join(sorted(undefined))}")
    expected = sorted((name, "FUNC", "GLOBAL", "DEFAULT") for name in FUNCTIONS)
    if sorted(defined) != expected:
        problems.append(f"global symbols {sorted(defined)}, expected the functions {sorted(FUNCTIONS)} alone")
    for problem in problems:
        print(f"{archive}: {problem}")
    if not problems:
        print(f"{archive}: defines {' '.join(sorted(FUNCTIONS))}, nothing undefined")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
