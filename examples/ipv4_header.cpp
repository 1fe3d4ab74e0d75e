// A host that loads quillet at run time, unpacks the fields of an IPv4 header
// from the bytes below, prints them, packs them again into a zeroed buffer
// and checks that the same bytes come back.
//
//   usage: quillet-ipv4 LIBRARY
//
// LIBRARY is the library's file (libquillet.so.1, quillet.dll). A name
// without a folder means that file in the current folder; it is never
// searched for on the loader's path. Exit codes: 0 the bytes came back
// identical; 1 they differ; 2 usage (no LIBRARY, an empty one, or more than
// one argument); 3 the library cannot be loaded or lacks bits2int or
// int2bits, with the loader's reason.
#include "quillet.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

#ifdef _WIN32
// LoadLibrary searches for any path that is not a full one (the program's
// folder first), so the path is made full first.
static void *openLibrary(const char *path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return nullptr;
    return reinterpret_cast<void *>(LoadLibraryA(full));
}
static void *lookUp(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
// The system's text for the last failure of this thread.
static std::string loaderReason()
{
    DWORD code = GetLastError();
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return std::string(text, length) + " (error " + std::to_string(code) + ")";
}
#else
// dlopen searches the loader's path for a name without a slash.
static void *openLibrary(const char *path)
{
    return dlopen(std::strchr(path, '/') ? path : ("./" + std::string(path)).c_str(), RTLD_NOW);
}
static void *lookUp(void *library, const char *name) { return dlsym(library, name); }
static std::string loaderReason()
{
    const char *reason = dlerror();
    return reason ? reason : "no reason given";
}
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

static int lacks(const char *path, const char *name)
{
    std::fprintf(stderr, "%s lacks %s: %s\n", path, name, loaderReason().c_str());
    return 3;
}

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: quillet-ipv4 LIBRARY   (the quillet library's file)\n");
        return 2;
    }
    const char *path = argv[1];
    void *library = openLibrary(path);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, loaderReason().c_str());
        return 3;
    }
    auto bits2int = reinterpret_cast<Bits2Int>(lookUp(library, "bits2int"));
    if (bits2int == nullptr)
        return lacks(path, "bits2int");
    auto int2bits = reinterpret_cast<Int2Bits>(lookUp(library, "int2bits"));
    if (int2bits == nullptr)
        return lacks(path, "int2bits");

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
