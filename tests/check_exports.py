#!/usr/bin/env python3
"""Fails unless the built libquillet.so is self-contained: no NEEDED entry, no
undefined symbol, no export beyond bits2int and int2bits, no writable data,
and the SONAME libquillet.so.1."""
import re
import subprocess
import sys


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def main(library):
    problems = []
    dynamic = run("readelf", "-dW", library)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic)
    if needed:
        problems.append(f"NEEDED entries: {needed}")
    soname = re.findall(r"\(SONAME\)\s+Library soname: \[(.*)\]", dynamic)
    if soname != ["libquillet.so.1"]:
        problems.append(f"SONAME is {soname}")
    for tag in ("INIT", "FINI", "INIT_ARRAY", "FINI_ARRAY", "TEXTREL"):
        if re.search(rf"\({tag}\)", dynamic):
            problems.append(f"dynamic section has {tag}")

    undefined = run("nm", "-D", "--undefined-only", library).split()
    if undefined:
        problems.append(f"undefined symbols: {undefined}")
    defined = sorted(line.split()[-1] for line in run("nm", "-D", "--defined-only", library).splitlines())
    if defined != ["bits2int", "int2bits"]:
        problems.append(f"exports: {defined}")
    kinds = {line.split()[-1]: line.split()[-2] for line in run("nm", "-D", "--defined-only", library).splitlines()}
    if any(kind != "T" for kind in kinds.values()):
        problems.append(f"exports that are not functions: {kinds}")

    for section in re.finditer(r"\]\s+(\S+)\s+(PROGBITS|NOBITS)\s+\S+\s+\S+\s+(\S+)\s+\S+\s+(\S*W\S*)\s", run("readelf", "-SW", library)):
        name, size = section.group(1), int(section.group(3), 16)
        if name in (".data", ".bss", ".tbss", ".tdata") and size:
            problems.append(f"writable data: {name} of {size} bytes")

    for problem in problems:
        print(f"{library}: {problem}")
    print("export check:", "failed" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
