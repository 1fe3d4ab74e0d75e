"""Fixtures of the module's tests: the library through ctypes, the reference
of the differential, and buffers flush against inaccessible pages.

QUILLET_LIBRARY names the library's file (libquillet.so.1) for the
differential; the tests that need it are skipped without it. CTest sets it
to the library of its build tree.
"""
import ctypes
import mmap
import os

import pytest

PAGE = mmap.PAGESIZE
PROT_NONE, PROT_READ, PROT_WRITE = 0, 1, 2

_libc = ctypes.CDLL(None, use_errno=True)
_libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]


def address_of(buffer):
    """The address of a writable buffer's first byte."""
    return ctypes.addressof(ctypes.c_char.from_buffer(buffer))


def protect(address, size, protection):
    if _libc.mprotect(address, size, protection) != 0:
        raise OSError(ctypes.get_errno(), "mprotect failed")


class Guarded:
    """Three pages: an inaccessible one, one to use, an inaccessible one.
    view(n, at_end) is a memoryview of n bytes of the middle page flush
    against the guard after it (at_end) or before it; any access outside
    those bytes faults, and the test process dies of SIGSEGV."""

    def __init__(self):
        self.map = mmap.mmap(-1, 3 * PAGE)
        self.base = address_of(self.map)
        protect(self.base, PAGE, PROT_NONE)
        protect(self.base + 2 * PAGE, PAGE, PROT_NONE)
        self.whole = memoryview(self.map)

    def view(self, data, at_end, writable=True):
        """The bytes of data in the middle page, flush against a guard."""
        start = 2 * PAGE - len(data) if at_end else PAGE
        protect(self.base + PAGE, PAGE, PROT_READ | PROT_WRITE)
        self.whole[start:start + len(data)] = data
        if not writable:
            protect(self.base + PAGE, PAGE, PROT_READ)
        return self.whole[start:start + len(data)]

    def inaccessible(self):
        """A memoryview of 0 bytes at the start of an inaccessible page."""
        protect(self.base + PAGE, PAGE, PROT_NONE)
        return self.whole[PAGE:PAGE]


@pytest.fixture
def guarded():
    return Guarded()


@pytest.fixture(scope="session")
def library():
    path = os.environ.get("QUILLET_LIBRARY")
    if not path:
        pytest.skip("QUILLET_LIBRARY (the library's file) is not set")
    lib = ctypes.CDLL(os.path.abspath(path))
    lib.bits2int.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32]
    lib.bits2int.restype = ctypes.c_int32
    lib.int2bits.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_uint32]
    lib.int2bits.restype = None
    return lib


@pytest.fixture(scope="session")
def far_map():
    """2^30 bytes of sparse anonymous memory, for positions from 2^32 - 1
    bits (byte 2^29 - 1) on; only the pages touched take memory."""
    m = mmap.mmap(-1, 1 << 30)
    yield m
    m.close()
