#!/usr/bin/env python3
"""Fails unless the caller's functions readField and writeField call
nothing: each one's call of bits2int or int2bits was inlined, and the
inlined library code calls nothing either (no C library, no stack
protector). Reads the x86 disassembly of PROGRAM.

    check_inlined.py PROGRAM [OBJDUMP]
"""
import re
import subprocess
import sys

CALLERS = ("readField", "writeField")


def disassembly(objdump, program, function):
    """The instructions of one function, as objdump prints them."""
    output = subprocess.run([objdump, "-d", "--no-show-raw-insn", f"--disassemble={function}", program],
                            check=True, capture_output=True, text=True).stdout
    lines = output.splitlines()
    start = next((i for i, line in enumerate(lines) if line.endswith(f"<{function}>:")), None)
    if start is None:
        return []
    body = []
    for line in lines[start + 1:]:
        if not re.match(r"\s+[0-9a-f]+:\t", line):
            break
        body.append(line)
    return body


def main(program, objdump="objdump"):
    problems = []
    for function in CALLERS:
        body = disassembly(objdump, program, function)
        if not body:
            problems.append(f"{function}: not found")
        for line in body:
            # A call, or a jump to another function (a tail call).
            instruction = line.split("\t")[1:] or [""]
            if re.match(r"call", instruction[0]) or (re.match(r"jmp", instruction[0])
                                                     and re.search(r"<(?!" + function + r"[+>])", line)):
                problems.append(f"{function}: {line.strip()}")
        print(f"{function}:\n" + "\n".join(body))
    for problem in problems:
        print(f"{program}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
