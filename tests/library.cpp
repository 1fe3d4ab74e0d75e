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

// QUILLET_TEST_LIBRARY names another file to load, such as a quillet.dll
// that a Linux host maps with the tests' PE loader, or a faulty stand-in.
const char *libraryFile()
{
    const char *name = std::getenv("QUILLET_TEST_LIBRARY");
    return name == nullptr || *name == 0 ? platform::libraryName : name;
}

#ifdef QUILLET_TEST_LINKED

const Exports &quillet()
{
    static const Exports exports = {&bits2int, &int2bits};
    return exports;
}

#else

const Exports &quillet()
{
    static const Exports exports = [] {
        const char *name = libraryFile();
        void *library = platform::loadLibrary(name);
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
