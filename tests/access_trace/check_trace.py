#!/usr/bin/env python3
"""Runs the trace driver under valgrind with the tool valgrind_tool.c, or
under qemu with the plugin qemu_plugin.cpp, and checks every load and store
that each library call makes to the buffer against the exact sequence that
include/quillet.h promises (expected() below).

Accesses are taken from the whole traced range, so a byte before the start
byte or after the field counts too, and an access of any other size that
touches the range is a fault. Both tracers print only the accesses to that
range, so the trace costs about what running the driver does.

  check_trace.py --valgrind VALGRIND --valgrind-lib DIR [--expect FUNCTION:KIND] -- COMMAND...
  check_trace.py --qemu-plugin PLUGIN [--expect FUNCTION:KIND] -- QEMU ARGS... COMMAND...
  check_trace.py --skip REASON

COMMAND runs the driver (through the target's loader, if any) with the
library as its last argument; the checker adds the address of the traced
pages after it, and first asks the driver where it lays them out there
(--layout). With --expect (which may be given for both functions) the run
passes only if some call of each FUNCTION is flagged, every flagged call of
it shows its KIND (any kind, for "any"), and no other function's call is
flagged: that is how the stand-ins with a known fault
prove that the check catches it. Exit status 77 means the check was skipped.
"""

import argparse
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
ADDRESS = 0x10000000          # where the driver maps its traced pages

KINDS = ("wide", "stray", "later-load", "repeat", "missing", "order")


def expected(call):
    """The accesses allowed to `call`: (op, byte index, size) in order, by
    the rules of include/quillet.h."""
    name, offset, width = call[0], call[1], call[2]
    start, start_bit = offset // 8, offset % 8
    if name == "bits2int":
        if width < 1:
            return []
        covered = (start_bit + width + 7) // 8
        return [("L", start + i, 1) for i in range(covered)]
    if width < 1 or width > 32:
        return []
    accesses = [("L", start, 1), ("S", start, 1)]
    tail_width = width - (8 - start_bit)
    if tail_width > 0 and call[3] & ((1 << tail_width) - 1):
        covered = (start_bit + width + 7) // 8
        accesses += [("S", start + i, 1) for i in range(1, covered)]
    return accesses


def faults(call, actual, allowed):
    """The kinds of fault in `actual`, a call's accesses, against `allowed`."""
    found = set()
    allowed_set = set(allowed)
    start = call[1] // 8
    for op, byte, size in actual:
        if size != 1:
            found.add("wide")
        elif (op, byte, size) not in allowed_set:
            later = call[0] == "int2bits" and op == "L" and ("S", byte, 1) in allowed_set and byte != start
            found.add("later-load" if later else "stray")
    if len(set(actual)) < len(actual):
        found.add("repeat")
    if not allowed_set <= set(actual):
        found.add("missing")
    seen, order = set(), []
    for access in actual:
        if access in allowed_set and access not in seen:
            seen.add(access)
            order.append(access)
    if order != [a for a in allowed if a in seen]:
        found.add("order")
    return found


def describe(call):
    name, offset, width = call[0], call[1], call[2]
    fill = "random bytes" if call[-1] == 256 else "%02X" % call[-1]
    if name == "bits2int":
        return "bits2int(buf, %d, %d) over %s" % (offset, width, fill)
    return "int2bits(buf, %d, %d, 0x%X) over %s" % (offset, width, call[3], fill)


def show(accesses, most=40):
    """Accesses as L3 (a 1-byte load of byte 3), S4x2 (a 2-byte store at byte 4)."""
    text = " ".join("%s%d%s" % (op, byte, "" if size == 1 else "x%d" % size)
                    for op, byte, size in accesses[:most]) or "(nothing)"
    return text + (" ... (%d in all)" % len(accesses) if len(accesses) > most else "")


def layout(command):
    """The driver's layout of its traced pages at ADDRESS, by name: begin and
    end (the markers), buffer (the pointer that the calls get), low and high
    (the bytes whose accesses count as a call's)."""
    run = subprocess.run(command + [hex(ADDRESS), "--layout"], stdout=subprocess.PIPE, text=True)
    words = run.stdout.split()
    if run.returncode != 0 or len(words) % 2 != 0:
        sys.exit("the driver gave no layout (exit status %d): %r" % (run.returncode, run.stdout))
    return {name: int(address, 0) for name, address in zip(words[::2], words[1::2])}


def trace(command):
    """Runs `command` under the tracer; returns the driver's list of calls
    and, for each, its accesses to the traced range as (op, byte, size)."""
    pages = layout(command)
    begin, end, buffer, low, high = (pages[name] for name in ("begin", "end", "buffer", "low", "high"))
    traced = min(begin, low)
    read_log, write_log = os.pipe()
    with tempfile.TemporaryFile(mode="w+") as out:
        env = None
        if TRACER[0] == "valgrind":
            # --vex-iropt-level=0: valgrind's optimiser would otherwise drop a
            # load whose value goes unused before the tool sees it.
            tracer = [TRACER[1], "-q", "--tool=accesses", "--vex-iropt-level=0", "--trace-fd=%d" % write_log,
                      "--from=%#x" % traced, "--to=%#x" % high] + command
            env = dict(os.environ, VALGRIND_LIB=TRACER[2])
        else:  # command[0] is qemu, which loads the plugin
            tracer = command[:1] + ["-plugin", "%s,fd=%d,from=%#x,to=%#x" % (TRACER[1], write_log, traced, high)] + command[1:]
        process = subprocess.Popen(tracer + [hex(ADDRESS)], stdout=out, pass_fds=(write_log,), env=env)
        os.close(write_log)
        # Lines " L address,size" and " S address,size", in the order of the
        # accesses.
        accesses, current = [], None
        with os.fdopen(read_log) as log:
            for line in log:
                address, size = line[3:].split(",")
                address, size = int(address, 16), int(size)
                if address == begin:
                    current = []
                elif address == end:
                    accesses.append(current)
                    current = None
                elif current is not None and address + size > low:
                    current.append((line[1], address - buffer, size))
        status = process.wait()
        out.seek(0)
        calls = [tuple([fields[0]] + [int(f) for f in fields[1:]])
                 for fields in (line.split() for line in out)]
    if status != 0:
        sys.exit("the driver failed under %s (exit status %d)" % (TRACER[0], status))
    if len(calls) != len(accesses):
        sys.exit("the trace holds %d calls, the driver made %d: the tracer did not see the driver's stores"
                 % (len(accesses), len(calls)))
    return calls, accesses


def main():
    global TRACER
    parser = argparse.ArgumentParser()
    parser.add_argument("--valgrind", help="trace with this valgrind and the tool in --valgrind-lib")
    parser.add_argument("--valgrind-lib", help="the folder that holds the tool, for VALGRIND_LIB")
    parser.add_argument("--qemu-plugin", help="trace with this plugin; COMMAND starts with qemu")
    parser.add_argument("--skip")
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--show", action="append", default=[],
                        help="also print the accesses of calls named 'FUNCTION BITOFFSET BITCOUNT [VALUE]'")
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()
    if args.skip:
        print("not traced:", args.skip)
        return SKIPPED
    TRACER = ("valgrind", args.valgrind, args.valgrind_lib) if args.valgrind else ("qemu", args.qemu_plugin)
    calls, accesses = trace(args.command)

    bad = {"bits2int": [], "int2bits": []}
    total = {"bits2int": 0, "int2bits": 0}
    for call, actual in zip(calls, accesses):
        allowed = expected(call)
        total[call[0]] += 1
        if actual != allowed:
            bad[call[0]].append((call, allowed, actual, faults(call, actual, allowed)))
        for wanted in args.show:
            fields = wanted.split()
            if list(call[:len(fields)]) == [fields[0]] + [int(f, 0) for f in fields[1:]] and call[-1] == 0:
                print("trace %s: %s" % (describe(call), show(actual)))

    for name in ("bits2int", "int2bits"):
        kinds = {}
        for _, _, _, found in bad[name]:
            for kind in found:
                kinds[kind] = kinds.get(kind, 0) + 1
        print("%s: %d of %d calls make accesses that are not allowed%s" % (
            name, len(bad[name]), total[name],
            "".join(", %s %d" % (k, kinds[k]) for k in KINDS if k in kinds)))
    # The first flagged call of each function and set of kinds, then of
    # each width as well.
    flagged = bad["bits2int"] + bad["int2bits"]
    examples = []
    for key in (lambda c, f: (c[0], f), lambda c, f: (c[0], f, c[2])):
        shown = {key(entry[0], frozenset(entry[3])) for entry in examples}
        for entry in flagged:
            if key(entry[0], frozenset(entry[3])) not in shown and entry not in examples:
                shown.add(key(entry[0], frozenset(entry[3])))
                examples.append(entry)
    for call, allowed, actual, found in examples[:12]:
        print("%s [%s]\n  allowed: %s\n  made:    %s"
              % (describe(call), ", ".join(k for k in KINDS if k in found), show(allowed), show(actual)))
    if len(flagged) > min(12, len(examples)):
        print("... and %d more flagged calls" % (len(flagged) - min(12, len(examples))))

    if not args.expect:
        return 1 if flagged else 0
    expected_kinds = dict(wanted.split(":") for wanted in args.expect)
    for name in ("bits2int", "int2bits"):
        kind = expected_kinds.get(name)
        missed = [call for call, _, _, found in bad[name] if kind not in found and kind != "any"]
        if (kind and not bad[name]) or missed:
            print("FAIL: expected %s" % " and ".join(
                "%s calls flagged for %s" % item for item in sorted(expected_kinds.items())) + ", and nothing else")
            return 1
    print("as expected: every flagged call is %s" % " or ".join(
        "a %s call with %s" % item for item in sorted(expected_kinds.items())))
    return 0

if __name__ == "__main__":
    sys.exit(main())
