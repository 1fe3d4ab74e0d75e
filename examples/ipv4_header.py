#!/usr/bin/env python3
"""A Python host for quillet, with ctypes from the standard library alone:
unpacks the fields of an IPv4 header, prints them, packs them again into a
zeroed buffer and checks that the same bytes come back.

    usage: python3 examples/ipv4_header.py LIBRARY

LIBRARY is the library's file (libquillet.so.1, quillet.dll). A name without
a folder means that file in the current folder; it is never searched for on
the loader's path. Exit codes: 0 the bytes came back identical; 1 they
differ; 2 usage (no LIBRARY, an empty one, or more than one argument); 3 the
library cannot be loaded or lacks bits2int or int2bits, with the loader's
reason.
"""
import ctypes
import os
import sys

# A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment.
HEADER = bytes.fromhex("4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7")

# The header's fields in order; each starts where the one before ends.
LAYOUT = [
    ("version", 4), ("header length (words)", 4), ("DSCP", 6), ("ECN", 2),
    ("total length", 16), ("identification", 16), ("flags", 3),
    ("fragment offset", 13), ("time to live", 8), ("protocol", 8),
    ("header checksum", 16), ("source", 32), ("destination", 32),
]


def load(path):
    # A full path keeps the loader from searching; 32-bit Windows exports are
    # __stdcall: WinDLL there, CDLL elsewhere.
    library = (ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL)(os.path.abspath(path))
    library.bits2int.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32]
    library.bits2int.restype = ctypes.c_int32
    library.int2bits.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_uint32]
    library.int2bits.restype = None
    return library


def main():
    if len(sys.argv) != 2 or not sys.argv[1]:
        print("usage: python3 ipv4_header.py LIBRARY   (the quillet library's file)", file=sys.stderr)
        return 2
    path = sys.argv[1]
    try:
        quillet = load(path)
    except OSError as error:
        print(f"cannot load {path}: {error}", file=sys.stderr)
        return 3
    except AttributeError as error:
        print(f"{path} lacks bits2int or int2bits: {error}", file=sys.stderr)
        return 3
    # ctypes refuses a bytearray as a pointer (ArgumentError); a ctypes
    # array made over it shares its memory, so that the library writes into
    # the bytearray itself.
    header = (ctypes.c_uint8 * len(HEADER)).from_buffer_copy(HEADER)
    packed = bytearray(len(HEADER))  # zero-filled
    view = (ctypes.c_uint8 * len(packed)).from_buffer(packed)

    position = 0
    for name, width in LAYOUT:
        # A 32-bit field comes back as its bit pattern in a signed int.
        value = quillet.bits2int(header, position, width) & 0xFFFFFFFF
        shown = ".".join(str(value >> shift & 0xFF) for shift in (24, 16, 8, 0)) \
            if width == 32 else f"{value} (0x{value:X})"
        print(f"{name:<22} bits {position:3}-{position + width - 1:3}  {shown}")
        quillet.int2bits(view, position, width, value)
        position += width

    if bytes(packed) != HEADER:
        print(f"repacked header differs: {bytes(packed).hex()} is not {HEADER.hex()}")
        return 1
    print(f"repacked {len(HEADER)} bytes: identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
