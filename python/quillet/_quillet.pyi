"""Type stubs of quillet's extension; quillet re-exports every name."""
import sys
from typing import Iterator, Sequence, Tuple

if sys.version_info >= (3, 12):
    from collections.abc import Buffer as _Buffer
else:
    from typing import Any as _Buffer

# Any C-contiguous object of the buffer protocol: bytes, bytearray,
# memoryview, array.array, mmap.mmap, a numpy array. Writers need one that
# is writable.
ReadableBuffer = _Buffer
WritableBuffer = _Buffer

def bits2int(buffer: ReadableBuffer, bit_offset: int, bit_count: int, /) -> int:
    """The field of bit_count bits at bit_offset, as a signed 32-bit int."""

def int2bits(buffer: WritableBuffer, bit_offset: int, bit_count: int, value: int, /) -> None:
    """Stores the low bit_count bits of value as the field at bit_offset."""

class Layout:
    """A fixed record of (bit_offset, bit_count) fields, checked once."""

    @property
    def bit_size(self) -> int:
        """The record's size in bits: the end of its last field."""
    @property
    def fields(self) -> Tuple[Tuple[int, int], ...]:
        """The fields as given."""
    def __new__(cls, fields: Sequence[Tuple[int, int]]) -> "Layout": ...
    def __len__(self) -> int: ...
    def unpack(self, buffer: ReadableBuffer, offset: int = 0) -> Tuple[int, ...]:
        """The fields' unsigned values in the record offset bits into buffer."""
    def pack_into(self, buffer: WritableBuffer, offset: int, *values: int) -> None:
        """Stores one value per field into the record offset bits into buffer."""
    def iter_unpack(self, buffer: ReadableBuffer, stride: int) -> Iterator[Tuple[int, ...]]:
        """unpack(buffer, k * stride) for every record wholly inside buffer."""
