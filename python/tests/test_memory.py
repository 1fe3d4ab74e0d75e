"""A million calls of each kind leave the references of their arguments and
the interpreter's memory as they were: no result, tuple, int or buffer
export leaks, on the paths that succeed and on those that raise.

QUILLET_CALLS sets the number of calls (a run under valgrind takes
fewer)."""
import array
import gc
import itertools
import mmap
import os
import sys

import pytest

import quillet

CALLS = int(os.environ.get("QUILLET_CALLS", "1000000"))
HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")
WIDTHS = [4, 4, 6, 2, 16, 16, 3, 13, 8, 8, 16, 32, 32]
IPV4 = quillet.Layout([(sum(WIDTHS[:i]), w) for i, w in enumerate(WIDTHS)])
VALUES = IPV4.unpack(HEADER)
WIDE = quillet.Layout([(i * 32, 32) for i in range(70)])  # its values outside the call's stack
WIDE_VALUES = tuple(0xC0A80000 + i for i in range(70))


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * mmap.PAGESIZE


def refused(call, *arguments):
    try:
        call(*arguments)
    except (IndexError, OverflowError, TypeError):
        return
    raise AssertionError("no refusal")


def cases():
    arr = array.array("B", HEADER * 2)
    data = bytearray(HEADER * 20)
    mapped = mmap.mmap(-1, 20 * 70)
    records = bytes(HEADER * 1000)
    view = memoryview(data)
    arguments = [arr, data, mapped, records, view]
    return arguments, {
        "bits2int": (quillet.bits2int, (arr, 96, 32)),
        "int2bits": (quillet.int2bits, (mapped, 0, 32, 0xC0A80001)),
        "unpack": (IPV4.unpack, (arr, 160)),
        "pack_into": (IPV4.pack_into, (view, 0) + VALUES),
        "pack_into of 70 fields": (WIDE.pack_into, (mapped, 0) + WIDE_VALUES),
        "iter_unpack": (lambda: sum(1 for _ in IPV4.iter_unpack(records, 160)), ()),
        "bits2int refused": (refused, (quillet.bits2int, arr, 1000, 8)),
        "int2bits refused": (refused, (quillet.int2bits, data, 0, 8, 1 << 32)),
        "unpack refused": (refused, (IPV4.unpack, view, 1 << 20)),
        "pack_into refused": (refused, (WIDE.pack_into, mapped, 0) + WIDE_VALUES[:-1] + (-1,)),
        "iter_unpack refused": (refused, (IPV4.iter_unpack, "records", 160)),
    }


@pytest.mark.parametrize("name", sorted(cases()[1]))
def test_a_million_calls_leave_no_trace(name):
    arguments, table = cases()
    call, args = table[name]
    # iter_unpack yields a record per call; its calls are records, in runs of 1000.
    calls = CALLS // 1000 if name == "iter_unpack" else CALLS
    # Refusals raise and cost more: a tenth as many.
    calls = calls // 10 if name.endswith("refused") else calls
    for _ in range(1000):  # warm the caches of the interpreter
        call(*args)
    gc.collect()
    references = [sys.getrefcount(argument) for argument in arguments]
    blocks, resident = sys.getallocatedblocks(), resident_bytes()
    for _ in itertools.repeat(None, calls):
        call(*args)
    gc.collect()
    assert [sys.getrefcount(argument) for argument in arguments] == references
    assert sys.getallocatedblocks() - blocks < 100
    assert resident_bytes() - resident < 8 << 20
    arguments[0].append(0)  # no export of the array is left
