#!/usr/bin/env python3
"""The IPv4 header of examples/ipv4_header.py on the quillet module (the
package in python/) instead of ctypes: unpacks the header's fields with one
Layout, prints them, packs them again into a zeroed buffer and checks that
the same bytes come back; then reads one field with bits2int and shows a
refusal.

    usage: python3 examples/ipv4_header_module.py

Exit codes: 0 the bytes came back identical; 1 they differ.
"""
import sys

import quillet

# A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment.
HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")

# The header's fields in order; each starts where the one before ends.
NAMES_AND_WIDTHS = [
    ("version", 4), ("header length (words)", 4), ("DSCP", 6), ("ECN", 2),
    ("total length", 16), ("identification", 16), ("flags", 3),
    ("fragment offset", 13), ("time to live", 8), ("protocol", 8),
    ("header checksum", 16), ("source", 32), ("destination", 32),
]
POSITIONS = [sum(width for _, width in NAMES_AND_WIDTHS[:i]) for i in range(len(NAMES_AND_WIDTHS))]
LAYOUT = quillet.Layout([(position, width) for position, (_, width) in zip(POSITIONS, NAMES_AND_WIDTHS)])


def main():
    values = LAYOUT.unpack(HEADER)  # unsigned: a 32-bit field is 0 to 2**32 - 1
    for (name, width), position, value in zip(NAMES_AND_WIDTHS, POSITIONS, values):
        shown = ".".join(str(value >> shift & 0xFF) for shift in (24, 16, 8, 0)) \
            if width == 32 else f"{value} (0x{value:X})"
        print(f"{name:<22} bits {position:3}-{position + width - 1:3}  {shown}")

    packed = bytearray(LAYOUT.bit_size // 8)  # zero-filled: the fields pack in ascending order
    LAYOUT.pack_into(packed, 0, *values)
    if bytes(packed) != HEADER:
        print(f"repacked header differs: {bytes(packed).hex()} is not {HEADER.hex()}")
        return 1

    # One field alone: bits2int returns what the library returns, a signed
    # 32-bit int, so a 32-bit field with its top bit set is negative.
    source = quillet.bits2int(HEADER, 96, 32)
    print(f"bits2int(header, 96, 32) = {source}, unsigned {source & 0xFFFFFFFF:#x}")
    try:
        quillet.bits2int(HEADER, 150, 16)  # runs past the header's 160 bits
    except IndexError as error:
        print(f"refused: {error}")
    print(f"repacked {len(HEADER)} bytes: identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
