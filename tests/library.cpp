#include "library.h"

#include "platform.h"
#include "quillet_inline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

Exports findExports(void *library)
{
    // Casting a looked-up address to a function pointer is how every host does
    // it; both platforms' loaders guarantee that it is well defined.
    return {reinterpret_cast<Bits2Int>(platform::findSymbol(library, "bits2int")),
            reinterpret_cast<Int2Bits>(platform::findSymbol(library, "int2bits"))};
}

namespace {

// quillet_inline.h called with run-time arguments, as functions of the tests.
int32_t QUILLET_CALL inlineRead(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    return quillet_bits2int(buffer, bitOffset, bitCount);
}

void QUILLET_CALL inlineWrite(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    quillet_int2bits(buffer, bitOffset, bitCount, value);
}

// Both functions of a module loaded from `name`, or the process ends
// (unused in a Windows build of the static archive, which links them).
[[maybe_unused]] Exports loaded(void *module, const char *name)
{
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", name);
        std::abort();
    }
    Exports found = findExports(module);
    if (found.bits2int == nullptr || found.int2bits == nullptr) {
        std::fprintf(stderr, "%s lacks bits2int or int2bits\n", name);
        std::abort();
    }
    return found;
}

// The library as built: linked in, or loaded from `name`.
Exports library(const char *name)
{
#ifdef QUILLET_TEST_LINKED
    (void)name;
    return {&bits2int, &int2bits};
#else
    return loaded(platform::loadLibrary(name), name);
#endif
}

} // namespace

const Exports inlineForm = {&inlineRead, &inlineWrite};

const char *libraryFile()
{
    const char *name = std::getenv("QUILLET_TEST_LIBRARY");
    return name == nullptr || *name == 0 ? platform::libraryName : name;
}

const Exports &quillet()
{
    static const Exports exports = [] {
#ifndef _WIN32
        const char *dll = std::getenv("QUILLET_TEST_DLL");
        if (dll != nullptr && *dll != 0)
            return loaded(platform::loadDll(dll), dll);
#endif
        const char *name = libraryFile();
        return std::strcmp(name, "inline") == 0 ? inlineForm : library(name);
    }();
    return exports;
}
