"""quillet.Layout against per-field calls of bits2int and int2bits (and the
library at positions past what one call can name), its bounds, its
refusals and its iterator."""
import ctypes
import random

import pytest

import quillet
from conftest import address_of

U32 = (1 << 32) - 1
HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")
WIDTHS = [4, 4, 6, 2, 16, 16, 3, 13, 8, 8, 16, 32, 32]
IPV4 = quillet.Layout([(sum(WIDTHS[:i]), w) for i, w in enumerate(WIDTHS)])


def random_layout(rng):
    """Up to 20 fields anywhere in 200 bits, in any order, overlapping."""
    fields = []
    for _ in range(rng.randrange(1, 21)):
        count = rng.randrange(1, 33)
        fields.append((rng.randrange(0, 200 - count), count))
    return fields


def test_the_ipv4_header():
    assert IPV4.unpack(HEADER) == (4, 5, 0, 0, 115, 0, 2, 0, 64, 17, 0xB861, 0xC0A80001, 0xC0A800C7)
    assert len(IPV4) == 13 and IPV4.bit_size == 160
    assert IPV4.fields[:3] == ((0, 4), (4, 4), (8, 6))
    packed = bytearray(20)
    IPV4.pack_into(packed, 0, *IPV4.unpack(HEADER))
    assert packed == HEADER
    assert eval(repr(IPV4), {"quillet": quillet}).fields == IPV4.fields


def test_unpack_is_bits2int_per_field():
    rng = random.Random(40)
    for _ in range(2000):
        fields = random_layout(rng)
        layout = quillet.Layout(fields)
        data = bytes(rng.getrandbits(8) for _ in range(40))
        offset = rng.randrange(0, 40 * 8 - layout.bit_size + 1)
        expected = tuple(quillet.bits2int(data, offset + o, c) & U32 for o, c in fields)
        assert layout.unpack(data, offset) == expected
        assert layout.unpack(data, offset=offset) == expected
        if offset == 0:
            assert layout.unpack(data) == expected


def test_pack_into_is_int2bits_per_field_in_ascending_order():
    """Into random bytes (whole buffers compared), so that the order of the
    writes and each writer's rules show; ties in the order given."""
    rng = random.Random(41)
    for _ in range(2000):
        fields = random_layout(rng)
        layout = quillet.Layout(fields)
        values = [rng.choice([rng.getrandbits(32), rng.getrandbits(c), 0]) for _, c in fields]
        start = bytearray(rng.getrandbits(8) for _ in range(40))
        offset = rng.randrange(0, 40 * 8 - layout.bit_size + 1)
        mine, theirs = bytearray(start), bytearray(start)
        layout.pack_into(mine, offset, *values)
        order = sorted(range(len(fields)), key=lambda i: (fields[i][0], i))
        for i in order:
            quillet.int2bits(theirs, offset + fields[i][0], fields[i][1], values[i])
        assert mine == theirs, (fields, offset, values)


def test_packing_in_any_order_of_fields():
    """Fields given out of order are still written in ascending order, so a
    zeroed record packs."""
    fields = [(sum(WIDTHS[:i]), w) for i, w in enumerate(WIDTHS)]
    shuffled = fields[::-1]
    layout = quillet.Layout(shuffled)
    values = IPV4.unpack(HEADER)[::-1]
    packed = bytearray(20)
    layout.pack_into(packed, 0, *values)
    assert packed == HEADER
    assert layout.unpack(HEADER) == values


def test_far_offsets_match_the_library(library, far_map):
    """Records at offsets beyond 2^32 - 1 bits: each field is the library's
    call at the record's byte, offset // 8, with its bit offset % 8 plus the
    field's offset; the same bytes."""
    base = address_of(far_map)
    rng = random.Random(42)
    for offset in [U32 - 40, U32 - 7, U32 + 1, (1 << 32) + 12345, (1 << 33) - 157, ((1 << 30) - 24) * 8 + 5]:
        fields = [(o, c) for o, c in random_layout(rng) if o + c <= 150]
        layout = quillet.Layout(fields)
        values = [rng.getrandbits(32) for _ in fields]
        first = offset // 8
        before = far_map[first:first + 20]
        layout.pack_into(far_map, offset, *values)
        mine = far_map[first:first + 20]
        far_map[first:first + 20] = before
        for i in sorted(range(len(fields)), key=lambda i: (fields[i][0], i)):
            library.int2bits(ctypes.c_void_p(base + first), offset % 8 + fields[i][0], fields[i][1], values[i])
        assert far_map[first:first + 20] == mine
        assert layout.unpack(far_map, offset) == tuple(
            library.bits2int(ctypes.c_void_p(base + first), offset % 8 + o, c) & U32 for o, c in fields)


@pytest.mark.parametrize("offset", [1, 8, 161, 1 << 40, (1 << 64) - 1])
def test_records_past_the_end_are_refused(offset):
    data = bytearray(HEADER)
    with pytest.raises(IndexError, match="Layout.unpack\\(\\): 160 bits from bit %d" % offset):
        IPV4.unpack(data, offset)
    with pytest.raises(IndexError, match="Layout.pack_into\\(\\): "):
        IPV4.pack_into(data, offset, *range(13))
    assert data == HEADER


def test_a_record_that_ends_at_the_last_bit():
    layout = quillet.Layout([(0, 1), (30, 2)])  # covers bytes 0 to 3
    data = bytearray(b"\x00" * 5)
    layout.pack_into(data, 8, 1, 3)
    assert data == b"\x00\x80\x00\x00\x03" and layout.unpack(data, 8) == (1, 3)
    with pytest.raises(IndexError):
        layout.unpack(data, 9)


@pytest.mark.parametrize("at_end", [True, False], ids=["guard after", "guard before"])
def test_records_touch_only_their_bytes(guarded, at_end):
    rng = random.Random(43)
    for _ in range(200):
        fields = random_layout(rng)
        layout = quillet.Layout(fields)
        shift = rng.randrange(8)
        size = (shift + layout.bit_size + 7) // 8
        data = bytes(rng.getrandbits(8) for _ in range(size))
        assert layout.unpack(guarded.view(data, at_end, writable=False), shift) == layout.unpack(data, shift)
        view, copy = guarded.view(data, at_end), bytearray(data)
        values = [rng.getrandbits(32) for _ in fields]
        layout.pack_into(view, shift, *values)
        layout.pack_into(copy, shift, *values)
        assert view == copy


LAYOUT_REFUSALS = [
    ([], ValueError, "Layout\\(\\): fields must hold at least one"),
    (5, TypeError, "Layout\\(\\): fields must be a sequence"),
    ([(0, 8), 3], TypeError, "fields\\[1\\] must be a \\(bit_offset, bit_count\\) pair, not 'int'"),
    ([(0, 8, 1)], TypeError, "fields\\[0\\] must be a \\(bit_offset, bit_count\\) pair, not 3 items"),
    ([(0, 0)], ValueError, "the bit_count of fields\\[0\\] must be 1 to 32, not 0"),
    ([(0, 8), (8, 33)], ValueError, "the bit_count of fields\\[1\\] must be 1 to 32, not 33"),
    ([(-1, 8)], OverflowError, "bit_offset of fields\\[0\\] must be 0 to 4294967295"),
    ([(1 << 32, 8)], OverflowError, "bit_offset of fields\\[0\\] must be 0 to 4294967295"),
    ([(0.5, 8)], TypeError, "bit_offset of fields\\[0\\] must be an integer"),
    ([(0, "8")], TypeError, "bit_count of a field must be an integer"),
]


@pytest.mark.parametrize("fields, exception, words", LAYOUT_REFUSALS, ids=[w for _, _, w in LAYOUT_REFUSALS])
def test_layouts_that_are_refused(fields, exception, words):
    with pytest.raises(exception, match=words):
        quillet.Layout(fields)


def test_the_largest_field_offsets():
    layout = quillet.Layout([[U32, 1], (U32 - 31, 32)])  # lists as pairs too
    assert layout.bit_size == U32 + 1 and layout.fields == ((U32, 1), (U32 - 31, 32))


@pytest.mark.parametrize("arguments, exception, words", [
    ((0,), TypeError, " takes the buffer, the offset and 13 values \\(one per field\\), 2 arguments given"),
    ((0,) + tuple(range(14)), TypeError, " takes the buffer, the offset and 13 values"),
    ((-1,) + tuple(range(13)), OverflowError, ": offset must be 0 to 18446744073709551615, not -1"),
    ((1 << 64,) + tuple(range(13)), OverflowError, ": offset must be 0 to 18446744073709551615"),
    ((0,) + tuple(range(12)) + (1 << 32,), OverflowError, ": values\\[12\\] must be 0 to 4294967295"),
    ((0, -1) + tuple(range(12)), OverflowError, ": values\\[0\\] must be 0 to 4294967295, not -1"),
    ((0,) + tuple(range(5)) + (None,) + tuple(range(7)), TypeError, ": values\\[5\\] must be an integer"),
])
def test_pack_into_refusals_leave_the_buffer(arguments, exception, words):
    """Every value is checked before the first byte is written: a bad last
    value leaves even the first field unwritten."""
    data = bytearray(20)
    with pytest.raises(exception, match="^Layout.pack_into\\(\\)" + words):
        IPV4.pack_into(data, *arguments)
    assert data == bytes(20)
    with pytest.raises(TypeError, match="writable"):
        IPV4.pack_into(bytes(20), 0, *range(13))


def test_unpack_refusals():
    with pytest.raises(TypeError, match="Layout.unpack\\(\\) takes"):
        IPV4.unpack()
    with pytest.raises(TypeError, match="Layout.unpack\\(\\) takes"):
        IPV4.unpack(HEADER, 0, 0)
    with pytest.raises(TypeError, match="Layout.unpack\\(\\) takes"):
        IPV4.unpack(HEADER, start=0)
    with pytest.raises(OverflowError, match="Layout.unpack\\(\\): offset must be 0 to"):
        IPV4.unpack(HEADER, -8)
    with pytest.raises(TypeError, match="Layout.unpack\\(\\): buffer must be a C-contiguous"):
        IPV4.unpack("header")


def test_iter_unpack_is_unpack_at_each_stride():
    rng = random.Random(44)
    for _ in range(300):
        layout = quillet.Layout(random_layout(rng))
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 120)))
        stride = rng.randrange(1, 300)
        records = list(layout.iter_unpack(data, stride))
        expected = []
        offset = 0
        while offset + layout.bit_size <= len(data) * 8:
            expected.append(layout.unpack(data, offset))
            offset += stride
        assert records == expected


def test_iter_unpack_over_records():
    it = IPV4.iter_unpack(HEADER * 3 + b"\x00" * 19, 160)
    assert it.__length_hint__() == 3
    assert next(it) == IPV4.unpack(HEADER)
    assert it.__length_hint__() == 2
    assert list(it) == [IPV4.unpack(HEADER)] * 2
    assert it.__length_hint__() == 0 and list(it) == []
    assert list(IPV4.iter_unpack(HEADER[:19], 8)) == []


def test_iter_unpack_holds_the_buffer():
    """A bytearray cannot be resized while the iterator has records to come;
    it can again after the last one, and once the iterator is gone."""
    data = bytearray(HEADER * 2)
    it = IPV4.iter_unpack(data, 160)
    next(it)
    with pytest.raises(BufferError):
        data.extend(b"\x00")
    next(it)
    data.extend(b"\x00")  # the last record was read: the buffer is let go
    it = IPV4.iter_unpack(data, 160)
    del it
    data.extend(b"\x00")


def test_iter_unpack_refusals():
    with pytest.raises(ValueError, match="Layout.iter_unpack\\(\\): stride must be 1 or more, not 0"):
        IPV4.iter_unpack(HEADER, 0)
    with pytest.raises(OverflowError, match="stride must be 0 to"):
        IPV4.iter_unpack(HEADER, -160)
    with pytest.raises(TypeError, match="Layout.iter_unpack\\(\\) takes 2 arguments"):
        IPV4.iter_unpack(HEADER)
    with pytest.raises(TypeError, match="Layout.iter_unpack\\(\\): buffer must be"):
        IPV4.iter_unpack("header", 160)
