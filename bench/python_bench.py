#!/usr/bin/env python3
"""Times the Python module quillet in one process against what a Python
caller would use otherwise: ctypes calls into the library, declared as the
README declares them, and bitstruct's C extension (bitstruct.c), then
bitstring and construct where they are installed.

    bench/python_bench.py LIBRARY [--rounds N] [--batch-ms MS]

LIBRARY is the library's file (libquillet.so.1), loaded by ctypes; quillet
is imported from the path (a venv where it is installed, or PYTHONPATH).
First every comparator's results are checked against quillet's and against
the header's known fields: a comparator that does other work is named and
the program exits 1 before timing anything (and after timing, when a pack
row's buffer no longer holds the header). Then it runs N rounds (default
41), each timing one batch (about MS milliseconds, default 2; a row over
many records, one pass) of every comparator of every row in turn, and
prints for each row and comparator its median batch as a line
`row comparator ns`: ns per call, or per record for iter_unpack.
`bench/report` runs it in several processes and holds the median of each
process's own ratio to its limit. `quillet` and `twin` are the same calls
timed twice in each round, the timer's A/A control.

Rows, all on an IPv4 header of 13 fields (version to destination address):

- bits2int: one call reading the header checksum (16 bits at bit 80);
- unpack: the 13 fields into a tuple;
- pack_into: the 13 fields into a bytearray, as the previous batch left it
  (packing the same values again gives the same bytes), the values passed
  as a tuple (`*values`), as unpack returned them;
- pack_into_args: the same, the values passed as 13 arguments;
- iter_unpack: each of 100,000 records of 160 bits back to back (random
  bytes, 2 MB), into a tuple.
"""
import argparse
import ctypes
import itertools
import os
import random
import statistics
import sys
import time
import timeit

import bitstruct
import bitstruct.c
import quillet

try:
    import bitstring
except ImportError:
    bitstring = None
try:
    import construct
except ImportError:
    construct = None

# A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment.
HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")
NAMES = ("version", "ihl", "dscp", "ecn", "total_length", "identification", "flags", "fragment_offset",
         "ttl", "protocol", "checksum", "source", "destination")
WIDTHS = (4, 4, 6, 2, 16, 16, 3, 13, 8, 8, 16, 32, 32)
VALUES = (4, 5, 0, 0, 0x73, 0, 2, 0, 0x40, 0x11, 0xB861, 0xC0A80001, 0xC0A800C7)
# Each field starts where the one before ends.
FIELDS = tuple(zip(itertools.accumulate(WIDTHS, initial=0), WIDTHS))
RECORD_BITS = sum(WIDTHS)  # 160
RECORDS = 100_000
READ = (80, 16)  # bits2int's field: the header checksum, 0xb861
ROWS = ("bits2int", "unpack", "pack_into", "pack_into_args", "iter_unpack")
UNROLL = 10  # calls per pass of timeit's loop, so that the loop weighs little


def load(path):
    """The library, declared as the README's ctypes example declares it."""
    library = ctypes.CDLL(os.path.abspath(path))
    library.bits2int.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32]
    library.bits2int.restype = ctypes.c_int32
    library.int2bits.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_uint32]
    library.int2bits.restype = None
    return library


class Comparator:
    """One comparator of one row: STATEMENT run by timeit in NAMESPACE, each
    run doing ITEMS calls or records."""

    def __init__(self, row, name, statement, namespace, items):
        self.row, self.name, self.items, self.namespace = row, name, items, namespace
        # The names are bound in timeit's function, as a caller's locals.
        self.timer = timeit.Timer(statement, "\n".join(f"{name} = given_{name}" for name in namespace),
                                  timer=time.perf_counter_ns, globals={f"given_{k}": v for k, v in namespace.items()})
        self.number, self.batches = 1, []

    def calibrate(self, batch_ns):
        """Sets how many runs a batch makes, from the fastest of three."""
        self.timer.timeit(1)
        once = min(self.timer.timeit(1) for _ in range(3))
        self.number = max(1, round(batch_ns / max(once, 1)))

    def batch(self):
        self.batches.append(self.timer.timeit(self.number) / (self.number * self.items))


def fail(what):
    print(f"python_bench: {what}", file=sys.stderr)
    sys.exit(1)


def same(what, got, wanted):
    if got != wanted:
        fail(f"{what} gives {got!r}, not {wanted!r}")


def comparators(library):
    """Every row's comparators, in the order a round times them, after
    checking that each does the same work as quillet."""
    layout = quillet.Layout(FIELDS)
    compiled = bitstruct.c.compile("".join(f"u{w}" for w in WIDTHS))
    buffer = bytearray(HEADER)
    view = (ctypes.c_uint8 * len(buffer)).from_buffer(buffer)
    offset, count = READ
    records = random.Random(35).randbytes(RECORDS * RECORD_BITS // 8)
    record_offsets = range(0, RECORDS * RECORD_BITS, RECORD_BITS)

    # bits2int: every width at offsets across the header, then the timed field.
    for bit_offset in range(0, 160, 7):
        for bit_count in range(1, min(32, 160 - bit_offset) + 1):
            same(f"quillet.bits2int(header, {bit_offset}, {bit_count}) (the library's through ctypes)",
                 quillet.bits2int(buffer, bit_offset, bit_count), library.bits2int(view, bit_offset, bit_count))
    same("quillet.bits2int(header, 80, 16)", quillet.bits2int(buffer, offset, count), 0xB861)
    # unpack and pack_into against the header's known fields and bytes.
    same("quillet Layout.unpack(header)", layout.unpack(HEADER), VALUES)
    same("bitstruct.c unpack(header)", compiled.unpack(HEADER), VALUES)
    for name, pack_into in (("quillet Layout.pack_into", layout.pack_into),
                            ("bitstruct.c pack_into", compiled.pack_into)):
        packed = bytearray(len(HEADER))
        pack_into(packed, 0, *VALUES)
        same(f"{name} into a zeroed buffer", bytes(packed), HEADER)
    unpacked = list(layout.iter_unpack(records, RECORD_BITS))
    same("quillet Layout.iter_unpack(100,000 records)'s count of records", len(unpacked), RECORDS)
    for k, (got, offset_k) in enumerate(zip(unpacked, record_offsets)):
        same(f"quillet Layout.iter_unpack(100,000 records)'s record {k}", got, compiled.unpack_from(records, offset_k))

    values = {f"v{i}": value for i, value in enumerate(VALUES)}
    arguments = f"p(b, 0, {', '.join(values)})"
    iterate = "for r in i(d, s):\n    pass"
    loop = "for o in offsets:\n    r = u(d, o)"
    rows = [  # (row, comparator, statement, namespace, calls or records per statement)
        ("bits2int", "quillet", f"f(b, {offset}, {count})", {"f": quillet.bits2int, "b": buffer}, 1),
        ("bits2int", "ctypes", f"f(b, {offset}, {count})", {"f": library.bits2int, "b": view}, 1),
        ("unpack", "quillet", "u(h)", {"u": layout.unpack, "h": HEADER}, 1),
        ("unpack", "bitstruct", "u(h)", {"u": compiled.unpack, "h": HEADER}, 1),
        ("pack_into", "quillet", "p(b, 0, *v)", {"p": layout.pack_into, "b": bytearray(HEADER), "v": VALUES}, 1),
        ("pack_into", "bitstruct", "p(b, 0, *v)",
         {"p": compiled.pack_into, "b": bytearray(HEADER), "v": VALUES}, 1),
        ("pack_into_args", "quillet", arguments, dict(values, p=layout.pack_into, b=bytearray(HEADER)), 1),
        ("pack_into_args", "bitstruct", arguments, dict(values, p=compiled.pack_into, b=bytearray(HEADER)), 1),
        ("iter_unpack", "quillet", iterate, {"i": layout.iter_unpack, "d": records, "s": RECORD_BITS}, RECORDS),
        ("iter_unpack", "bitstruct", loop, {"u": compiled.unpack_from, "d": records, "offsets": record_offsets},
         RECORDS),
    ]
    if bitstring is not None:
        form = ", ".join(f"uint:{w}" for w in WIDTHS)
        same("bitstring unpack(header)", tuple(bitstring.Bits(bytes=HEADER).unpack(form)), VALUES)
        same("bitstring pack", bitstring.pack(form, *VALUES).tobytes(), HEADER)
        rows += [("unpack", "bitstring", "B(bytes=h).unpack(f)", {"B": bitstring.Bits, "h": HEADER, "f": form}, 1),
                 ("pack_into", "bitstring", "b[:] = P(f, *v).tobytes()",
                  {"P": bitstring.pack, "b": bytearray(HEADER), "f": form, "v": VALUES}, 1)]
    if construct is not None:
        struct = construct.BitStruct(*(name / construct.BitsInteger(w) for name, w in zip(NAMES, WIDTHS))).compile()
        parsed = struct.parse(HEADER)
        same("construct parse(header)", tuple(parsed[name] for name in NAMES), VALUES)
        same("construct build", struct.build(parsed), HEADER)
        rows += [("unpack", "construct", "p(h)", {"p": struct.parse, "h": HEADER}, 1),
                 ("pack_into", "construct", "b[:] = s(c)", {"s": struct.build, "b": bytearray(HEADER), "c": parsed}, 1)]
    # Each row in turn: quillet, what it is held against, the twin (quillet's
    # statement once more), the others.
    ordered = []
    for row in ROWS:
        mine = [r for r in rows if r[0] == row]
        ordered += mine[:2] + [(row, "twin") + mine[0][2:]] + mine[2:]
    # A call is repeated in its statement so that timeit's loop weighs little.
    return [Comparator(row, name, statement if items > 1 else "\n".join([statement] * UNROLL), namespace,
                       items if items > 1 else UNROLL)
            for row, name, statement, namespace, items in ordered]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("library", help="the library's file (libquillet.so.1)")
    parser.add_argument("--rounds", type=int, default=41, help="rounds (default 41)")
    parser.add_argument("--batch-ms", type=float, default=2, help="milliseconds per batch (default 2)")
    args = parser.parse_args()
    try:
        library = load(args.library)
    except (OSError, AttributeError) as error:
        fail(f"cannot load {args.library}: {error}")
    timed = comparators(library)
    for comparator in timed:
        comparator.calibrate(args.batch_ms * 1e6)
    for _ in range(args.rounds):
        for comparator in timed:
            comparator.batch()
    for comparator in timed:  # packed again and again, the same bytes
        if comparator.row.startswith("pack_into"):
            same(f"{comparator.name}'s {comparator.row} after its batches", bytes(comparator.namespace["b"]), HEADER)
    print(f"# Python {sys.version.split()[0]}; quillet {quillet.__version__}; "
          f"bitstruct {bitstruct.__version__}"
          + "".join(f"; {m.__name__} {m.__version__}" if m else "" for m in (bitstring, construct))
          + f"; {args.rounds} rounds")
    for comparator in timed:
        print(f"{comparator.row} {comparator.name} {statistics.median(comparator.batches):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
