// A host that loads quillet at run time, unpacks the fields of an IPv4 header
// from the bytes below, prints them, packs them again into a zeroed buffer
// and checks that the same bytes come back.
//
//   usage: quillet-ipv4 [path-to-library]
#include "quillet.h"

#include <cstdio>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

#ifdef _WIN32
static const char *const defaultLibrary = "quillet.dll";
static void *openLibrary(const char *path) { return reinterpret_cast<void *>(LoadLibraryA(path)); }
static void *lookUp(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
static const char *const defaultLibrary = "libquillet.so.1";
static void *openLibrary(const char *path) { return dlopen(path, RTLD_NOW); }
static void *lookUp(void *library, const char *name) { return dlsym(library, name); }
#endif

// A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment.
static const uint8_t header[20] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                   0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};

struct Field {
    const char *name;
    int32_t bitCount;
};

// The header's fields in order; each starts where the one before ends.
static const Field layout[] = {
    {"version", 4},          {"header length (words)", 4}, {"DSCP", 6},
    {"ECN", 2},              {"total length", 16},         {"identification", 16},
    {"flags", 3},            {"fragment offset", 13},      {"time to live", 8},
    {"protocol", 8},         {"header checksum", 16},      {"source", 32},
    {"destination", 32},
};

static void printAddress(uint32_t address)
{
    std::printf("%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : defaultLibrary;
    void *library = openLibrary(path);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", path);
        return 2;
    }
    auto bits2int = reinterpret_cast<Bits2Int>(lookUp(library, "bits2int"));
    auto int2bits = reinterpret_cast<Int2Bits>(lookUp(library, "int2bits"));
    if (bits2int == nullptr || int2bits == nullptr) {
        std::fprintf(stderr, "%s lacks bits2int or int2bits\n", path);
        return 2;
    }

    uint8_t packed[sizeof header] = {};
    uint32_t position = 0;
    for (const Field &field : layout) {
        // A 32-bit field comes back as its bit pattern in a signed int.
        auto value = static_cast<uint32_t>(bits2int(header, position, field.bitCount));
        std::printf("%-22s bits %3u-%3u  ", field.name, position,
                    position + static_cast<uint32_t>(field.bitCount) - 1);
        if (field.bitCount == 32)
            printAddress(value);
        else
            std::printf("%u (0x%X)", value, value);
        std::printf("\n");
        int2bits(packed, position, field.bitCount, value);
        position += static_cast<uint32_t>(field.bitCount);
    }

    for (size_t i = 0; i < sizeof header; ++i)
        if (packed[i] != header[i]) {
            std::printf("repacked header differs at byte %zu: %02X, not %02X\n", i, packed[i], header[i]);
            return 1;
        }
    std::printf("repacked %zu bytes: identical\n", sizeof header);
    return 0;
}
