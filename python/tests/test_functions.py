"""quillet.bits2int and quillet.int2bits: the library's results and bytes
(through ctypes), every kind of buffer, the bounds, and every refusal."""
import array
import ctypes
import mmap
import os
import random
import signal
import subprocess
import sys

import pytest

import quillet
from conftest import address_of

U32 = (1 << 32) - 1


def lib_view(buffer):
    """A ctypes array over a writable buffer's bytes, for the library."""
    return (ctypes.c_uint8 * len(buffer)).from_buffer(buffer)


def covered(bit_offset, bit_count):
    """The bytes a field covers, one past its last: (offset + count + 7) // 8."""
    return (bit_offset + bit_count + 7) // 8


# ---- The library's results and bytes --------------------------------------

def random_buffer(rng, size):
    kind = rng.randrange(3)
    if kind == 0:
        return bytearray(size)
    if kind == 1:
        return bytearray(b"\xff" * size)
    return bytearray(rng.getrandbits(8) for _ in range(size))


def test_reader_matches_the_library(library):
    rng = random.Random(35)
    for _ in range(20000):
        size = rng.randrange(1, 12)
        data = random_buffer(rng, size)
        bit_count = rng.choice([rng.randrange(-3, 41), rng.randrange(-3, 41), rng.randrange(41, 64)])
        bit_offset = rng.randrange(0, size * 8 - max(bit_count, 0) + 1) if bit_count <= size * 8 else 0
        if covered(bit_offset, max(bit_count, 0)) > size:
            continue
        expected = library.bits2int(lib_view(data), bit_offset, bit_count)
        assert quillet.bits2int(bytes(data), bit_offset, bit_count) == expected, (data.hex(), bit_offset, bit_count)
        assert quillet.bits2int(data, bit_offset, bit_count) == expected


def test_writer_matches_the_library(library):
    """Whole buffers compared after every write, into random, zeroed and
    all-ones bytes: the start byte ORed, later bytes stored whole, the early
    stop for a tail of zeros."""
    rng = random.Random(36)
    for _ in range(20000):
        size = rng.randrange(1, 10)
        mine = random_buffer(rng, size)
        theirs = bytearray(mine)
        bit_count = rng.randrange(1, min(32, size * 8) + 1)
        bit_offset = rng.randrange(0, size * 8 - bit_count + 1)
        value = rng.choice([rng.getrandbits(32), rng.getrandbits(bit_count), 0, U32,
                            rng.getrandbits(bit_count) << rng.randrange(0, 33) & U32])
        quillet.int2bits(mine, bit_offset, bit_count, value)
        library.int2bits(lib_view(theirs), bit_offset, bit_count, value)
        assert mine == theirs, (bit_offset, bit_count, hex(value))


def test_wide_fields_read_their_last_32_bits(library):
    rng = random.Random(37)
    data = bytearray(rng.getrandbits(8) for _ in range(1 << 12))
    for bit_count in [33, 39, 40, 41, 64, 1000, 4096 * 8 - 7]:
        for start_bit in range(8):
            if covered(start_bit, bit_count) <= len(data):
                assert quillet.bits2int(data, start_bit, bit_count) == \
                    library.bits2int(lib_view(data), start_bit, bit_count)


def test_far_positions_match_the_library(library, far_map):
    """Fields up to position 2^32 - 1, the last bit an offset can name, in
    the last bytes of 2^29."""
    base = address_of(far_map)
    rng = random.Random(38)
    for _ in range(500):
        bit_count = rng.randrange(1, 33)
        bit_offset = U32 - rng.randrange(0, 64) - bit_count + 1
        value = rng.getrandbits(32)
        first = bit_offset // 8
        before = far_map[first:first + 5]
        quillet.int2bits(far_map, bit_offset, bit_count, value)
        mine = far_map[first:first + 5]
        far_map[first:first + 5] = before
        library.int2bits(base, bit_offset, bit_count, value)
        assert far_map[first:first + 5] == mine
        assert quillet.bits2int(far_map, bit_offset, bit_count) == library.bits2int(base, bit_offset, bit_count)
    assert quillet.bits2int(far_map, U32 - 31, 32) == library.bits2int(base, U32 - 31, 32)


# ---- Buffers ---------------------------------------------------------------

HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")


def readable_kinds():
    return {
        "bytes": HEADER,
        "bytearray": bytearray(HEADER),
        "memoryview": memoryview(HEADER),
        "sliced memoryview": memoryview(b"\x00\x00" + HEADER + b"\xff")[2:-1],
        "cast memoryview": memoryview(bytearray(HEADER)).cast("H"),
        "array.array": array.array("B", HEADER),
    }


@pytest.mark.parametrize("kind", sorted(readable_kinds()))
def test_every_readable_buffer(kind):
    buffer = readable_kinds()[kind]
    assert quillet.bits2int(buffer, 96, 32) == quillet.bits2int(HEADER, 96, 32) == -1062731775  # 192.168.0.1
    assert quillet.bits2int(buffer, 4, 4) == 5
    with pytest.raises(IndexError):
        quillet.bits2int(buffer, 159, 2)


def writable_kinds():
    return {
        "bytearray": lambda: bytearray(20),
        "memoryview of bytearray": lambda: memoryview(bytearray(20)),
        "sliced memoryview": lambda: memoryview(bytearray(24))[3:23],
        "array.array": lambda: array.array("B", bytes(20)),
        "array.array of uint32": lambda: array.array("I", bytes(20)),
        "mmap": lambda: mmap.mmap(-1, 20),
    }


@pytest.mark.parametrize("kind", sorted(writable_kinds()))
def test_every_writable_buffer(kind):
    buffer = writable_kinds()[kind]()
    quillet.int2bits(buffer, 0, 4, 4)
    quillet.int2bits(buffer, 4, 4, 5)
    quillet.int2bits(buffer, 96, 32, 0xC0A80001)
    assert bytes(buffer)[:1] == b"\x45" and bytes(buffer)[12:16] == b"\xc0\xa8\x00\x01"
    before = bytes(buffer)
    with pytest.raises(IndexError):
        quillet.int2bits(buffer, 159, 2, 3)
    assert bytes(buffer) == before


def test_mmap_read_only_and_closed(tmp_path):
    path = tmp_path / "header"
    path.write_bytes(HEADER)
    with open(path, "rb") as file:
        with mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as view:
            assert quillet.bits2int(view, 16, 16) == 0x73
            with pytest.raises(TypeError, match="int2bits\\(\\): buffer must be a writable"):
                quillet.int2bits(view, 16, 16, 1)
    assert path.read_bytes() == HEADER
    closed = mmap.mmap(-1, 8)
    closed.close()
    with pytest.raises(TypeError, match="buffer") as error:
        quillet.bits2int(closed, 0, 8)
    assert isinstance(error.value.__cause__, ValueError)  # the exporter's own reason, kept


def test_numpy_arrays():
    numpy = pytest.importorskip("numpy")
    flat = numpy.frombuffer(HEADER, dtype=numpy.uint8).copy()
    assert quillet.bits2int(flat, 96, 32) & U32 == 0xC0A80001
    grid = flat.reshape(4, 5)  # C-contiguous, two dimensions: its 20 bytes
    quillet.int2bits(grid, 159, 1, 0)
    assert quillet.bits2int(grid, 152, 8) == 0xC7
    words = numpy.zeros(5, dtype=numpy.uint32)
    quillet.int2bits(words, 0, 8, 0xAB)
    assert words.tobytes()[0] == 0xAB
    strided = flat[::2]
    with pytest.raises(TypeError, match="C-contiguous"):
        quillet.bits2int(strided, 0, 4)
    before = flat.tobytes()
    with pytest.raises(TypeError, match="C-contiguous"):
        quillet.int2bits(strided, 0, 4, 1)
    frozen = flat.copy()
    frozen.setflags(write=False)
    with pytest.raises(TypeError, match="writable"):
        quillet.int2bits(frozen, 0, 4, 1)
    assert flat.tobytes() == before and frozen.tobytes() == before


def test_non_contiguous_buffers_are_refused():
    buffer = memoryview(bytearray(HEADER))[::2]
    before = bytes(buffer.obj)
    with pytest.raises(TypeError, match="bits2int\\(\\): buffer must be a C-contiguous"):
        quillet.bits2int(buffer, 0, 8)
    with pytest.raises(TypeError, match="int2bits\\(\\): buffer must be a writable C-contiguous"):
        quillet.int2bits(buffer, 0, 8, 1)
    assert bytes(buffer.obj) == before


# ---- Bounds: a buffer flush against an inaccessible page -------------------

def test_guard_pages_catch_a_byte_past_the_buffer():
    """The guard faults: a read of the byte after the view kills a process."""
    program = (
        "import ctypes, sys; sys.path.insert(0, sys.argv[1]); from conftest import Guarded, PAGE\n"
        "g = Guarded(); view = g.view(b'ab', at_end=True)\n"
        "print(ctypes.c_uint8.from_address(g.base + 2 * PAGE).value)"  # the byte after the view
    )
    result = subprocess.run([sys.executable, "-c", program, os.path.dirname(__file__)], capture_output=True,
                            timeout=60)
    assert result.returncode == -signal.SIGSEGV, result


@pytest.mark.parametrize("at_end", [True, False], ids=["guard after", "guard before"])
def test_fields_touch_only_their_bytes(guarded, at_end):
    """Every start bit and width of a field that ends at the buffer's last
    bit or starts at its first, on bytes flush against a guard page: a
    field that touched a byte beyond its own would kill the test."""
    rng = random.Random(39)
    for bit_count in range(1, 41):
        for start_bit in range(8):
            size = covered(start_bit, bit_count)
            data = bytes(rng.getrandbits(8) for _ in range(size))
            view = guarded.view(data, at_end, writable=False)
            expected = quillet.bits2int(data, start_bit, bit_count)
            assert quillet.bits2int(view, start_bit, bit_count) == expected
            if bit_count <= 32:
                view = guarded.view(data, at_end)
                copy = bytearray(data)
                value = rng.getrandbits(32)
                quillet.int2bits(view, start_bit, bit_count, value)
                quillet.int2bits(copy, start_bit, bit_count, value)
                assert view == copy
                with pytest.raises(IndexError):  # one bit past the end
                    quillet.int2bits(view, size * 8 - bit_count + 1, bit_count, value)
                assert view == copy


def test_widths_of_0_or_less_read_no_byte(guarded):
    nothing = guarded.inaccessible()
    for bit_count in [0, -1, -(1 << 31)]:
        for bit_offset in [0, 7, U32]:
            assert quillet.bits2int(nothing, bit_offset, bit_count) == 0


@pytest.mark.parametrize("bit_offset, bit_count, size", [
    (0, 1, 0), (8, 1, 1), (7, 2, 1), (1, 32, 4), (0, 33, 4), (0, 40, 4), (31, 2, 4),
    (U32, 1, 1 << 20), (U32 - 31, 32, 1 << 20), (0, (1 << 31) - 1, 1 << 20), (U32, (1 << 31) - 1, 8),
])
def test_fields_past_the_end_are_refused(bit_offset, bit_count, size):
    data = bytearray(b"\xa5" * size)
    with pytest.raises(IndexError, match="bits2int\\(\\): .*buffer of %d bytes" % size):
        quillet.bits2int(data, bit_offset, bit_count)
    if bit_count <= 32:
        with pytest.raises(IndexError, match="int2bits\\(\\): "):
            quillet.int2bits(data, bit_offset, bit_count, U32)
    assert data == b"\xa5" * size


# ---- Refusals: the exception, the argument named, the buffer unchanged ----

class Index:
    """An integer by __index__ alone."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


REFUSALS = [
    # (arguments of int2bits, exception, words of its message)
    ((0, 8, 1.0), TypeError, "value must be an integer, not 'float'"),
    ((0, 8, "1"), TypeError, "value must be an integer"),
    ((0.0, 8, 1), TypeError, "bit_offset must be an integer"),
    ((0, None, 1), TypeError, "bit_count must be an integer"),
    ((-1, 8, 1), OverflowError, "bit_offset must be 0 to 4294967295, not -1"),
    ((1 << 32, 8, 1), OverflowError, "bit_offset must be 0 to 4294967295"),
    ((1 << 64, 8, 1), OverflowError, "bit_offset must be 0 to 4294967295"),
    ((0, 8, -1), OverflowError, "value must be 0 to 4294967295, not -1"),
    ((0, 8, 1 << 32), OverflowError, "value must be 0 to 4294967295"),
    ((0, 8, Index(-5)), OverflowError, "value must be 0 to 4294967295, not -5"),
    ((0, 1 << 31, 1), OverflowError, "bit_count must be -2147483648 to 2147483647"),
    ((0, -(1 << 31) - 1, 1), OverflowError, "bit_count must be"),
    ((0, 0, 1), ValueError, "bit_count must be 1 to 32, not 0"),
    ((0, 33, 1), ValueError, "bit_count must be 1 to 32, not 33"),
    ((0, -(1 << 31), 1), ValueError, "bit_count must be 1 to 32"),
    ((200, 8, 1), IndexError, "8 bits from bit 200"),
]


@pytest.mark.parametrize("arguments, exception, words", REFUSALS, ids=[w for _, _, w in REFUSALS])
def test_int2bits_refusals_leave_the_buffer(arguments, exception, words):
    data = bytearray(b"\x5a" * 16)
    with pytest.raises(exception, match="^int2bits\\(\\): " + words.replace("(", "\\(").replace(")", "\\)")):
        quillet.int2bits(data, *arguments)
    assert data == b"\x5a" * 16


@pytest.mark.parametrize("arguments, exception, words", [
    (("x", 8), TypeError, "bit_offset must be an integer, not 'str'"),
    ((0, 2.5), TypeError, "bit_count must be an integer"),
    ((-1, 0), OverflowError, "bit_offset must be 0 to 4294967295"),
    ((1 << 32, -1), OverflowError, "bit_offset must be 0 to 4294967295"),
    ((0, 1 << 31), OverflowError, "bit_count must be -2147483648 to 2147483647"),
])
def test_bits2int_refusals(arguments, exception, words):
    with pytest.raises(exception, match="^bits2int\\(\\): " + words):
        quillet.bits2int(bytes(16), *arguments)


def test_buffers_that_are_refused():
    for buffer in ["text", 12, None, [1, 2]]:
        with pytest.raises(TypeError, match="^bits2int\\(\\): buffer must be a C-contiguous bytes-like object"):
            quillet.bits2int(buffer, 0, 1)
    for buffer in [bytes(4), memoryview(bytes(4)), memoryview(bytearray(4)).toreadonly()]:
        with pytest.raises(TypeError, match="^int2bits\\(\\): buffer must be a writable"):
            quillet.int2bits(buffer, 0, 1, 1)
        assert bytes(buffer) == bytes(4)


def test_argument_counts():
    for arguments in [(), (b"",), (b"", 0), (b"", 0, 1, 2)]:
        with pytest.raises(TypeError, match="bits2int\\(\\) takes 3 arguments"):
            quillet.bits2int(*arguments)
    for arguments in [(bytearray(1), 0, 1), (bytearray(1), 0, 1, 1, 1)]:
        with pytest.raises(TypeError, match="int2bits\\(\\) takes 4 arguments"):
            quillet.int2bits(*arguments)


def test_integers_by_index_and_bool():
    data = bytearray(4)
    quillet.int2bits(data, Index(8), Index(8), Index(0xAB))
    assert quillet.bits2int(data, Index(8), True) == 1
    assert data == b"\x00\xab\x00\x00"


def test_an_index_that_resizes_the_buffer_cannot_reach_freed_bytes():
    """The buffer is taken after every integer is converted: an __index__
    that empties the bytearray leaves nothing to write, and IndexError."""
    data = bytearray(64)

    class Shrinks:
        def __index__(self):
            del data[:]
            return 8

    with pytest.raises(IndexError):
        quillet.int2bits(data, 0, Shrinks(), 1)
    with pytest.raises(IndexError):
        quillet.bits2int(data, Shrinks(), 8)


def test_names_and_docs():
    assert quillet.__all__ == ["Layout", "bits2int", "int2bits"]
    for name in quillet.__all__:
        assert getattr(quillet, name).__doc__
    import inspect
    assert list(inspect.signature(quillet.int2bits).parameters) == ["buffer", "bit_offset", "bit_count", "value"]
