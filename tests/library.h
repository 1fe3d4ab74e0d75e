// The library as the tests call it: loaded at run time the way a host loads
// it, so that every test exercises the shipped module; or, built with
// QUILLET_TEST_LINKED (the static archive), the functions linked in; or
// quillet_inline.h.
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

// quillet_inline.h with run-time arguments, behind the same two pointers.
extern const Exports inlineForm;

// The file that QUILLET_TEST_LIBRARY names (or "inline"), by default
// platform::libraryName, for the platform's loader.
const char *libraryFile();

// What the tests call, chosen once for the whole test process: on Linux the
// Windows DLL that QUILLET_TEST_DLL names, if set, mapped by the tests' PE
// loader; otherwise, by QUILLET_TEST_LIBRARY, "inline" for inlineForm, or
// the functions linked in (a build with QUILLET_TEST_LINKED, the static
// archive) or the module loaded the way a host loads it, from libraryFile().
const Exports &quillet();

#endif
