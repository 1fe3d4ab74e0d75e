// The library as the tests call it: loaded at run time the way a host loads
// it, so that every test exercises the shipped module; or, built with
// QUILLET_TEST_LINKED (the static archive), the functions linked in.
#ifndef QUILLET_TESTS_LIBRARY_H
#define QUILLET_TESTS_LIBRARY_H

#include "quillet.h"

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

struct Exports {
    Bits2Int bits2int;
    Int2Bits int2bits;
};

// Looks both functions up in a loaded module; either is null if missing.
Exports findExports(void *library);

// The library, loaded once for the whole test process (or the linked
// functions): on Linux the Windows DLL that QUILLET_TEST_DLL names, mapped
// by the tests' PE loader, if set; else the file that QUILLET_TEST_LIBRARY
// names, if set, else platform::libraryName, by the platform's loader.
const Exports &quillet();

#endif
