"""Unsigned bit fields of 1 to 32 bits at any bit position of a buffer, MSB
first: quillet's bits2int and int2bits, compiled from quillet_inline.h into
this package's extension, with the bounds and argument checks that the C
functions leave to their caller, and Layout for fixed records.

Threads: the module keeps no state, and each call holds the GIL from its
start to its end, so another thread never sees a call half done. Memory
that code outside the GIL also reaches (C code that releases it, another
process through an mmap) follows the library's rule: accesses that share a
byte while one of them writes must be serialised by the caller.
"""
from ._quillet import Layout, bits2int, int2bits

__version__ = "1.2.0"
__all__ = ["Layout", "bits2int", "int2bits"]
