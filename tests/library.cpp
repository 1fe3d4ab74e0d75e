#include "library.h"

#include "platform.h"

#include <cstdio>
#include <cstdlib>

Exports findExports(void *library)
{
    // Casting a looked-up address to a function pointer is how every host does
    // it; both platforms' loaders guarantee that it is well defined.
    return {reinterpret_cast<Bits2Int>(platform::findSymbol(library, "bits2int")),
            reinterpret_cast<Int2Bits>(platform::findSymbol(library, "int2bits"))};
}

#ifdef QUILLET_TEST_LINKED

const Exports &quillet()
{
    static const Exports exports = {&bits2int, &int2bits};
    return exports;
}

#else

// QUILLET_TEST_LIBRARY names another file for the platform's loader to
// load; on Linux QUILLET_TEST_DLL a Windows DLL to map with the tests' PE
// loader instead.
const Exports &quillet()
{
    static const Exports exports = [] {
        const char *name = std::getenv("QUILLET_TEST_LIBRARY");
        if (name == nullptr || *name == 0)
            name = platform::libraryName;
        void *library = nullptr;
#ifndef _WIN32
        const char *dll = std::getenv("QUILLET_TEST_DLL");
        if (dll != nullptr && *dll != 0) {
            name = dll;
            library = platform::loadDll(dll);
        } else
#endif
            library = platform::loadLibrary(name);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load %s\n", name);
            std::abort();
        }
        Exports found = findExports(library);
        if (found.bits2int == nullptr || found.int2bits == nullptr) {
            std::fprintf(stderr, "%s lacks bits2int or int2bits\n", name);
            std::abort();
        }
        return found;
    }();
    return exports;
}

#endif
