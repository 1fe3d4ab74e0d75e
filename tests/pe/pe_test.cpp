// The tests' PE loader on the quillet.dll that QUILLET_TEST_DLL names: it
// maps the DLL as shipped, finds both functions by name and by ordinal, gives
// each section its protection, applies base relocations, and refuses, saying
// why, copies of the same file patched with each thing that it does not
// handle or that quillet's export table must not hold.
#include "pe/pe_image.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using File = std::vector<uint8_t>;

uint32_t get16(const File &file, size_t at)
{
    return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8;
}

uint32_t get32(const File &file, size_t at)
{
    return get16(file, at) | get16(file, at + 2) << 16;
}

void put16(File &file, size_t at, uint32_t value)
{
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(File &file, size_t at, uint32_t value)
{
    put16(file, at, value);
    put16(file, at + 2, value >> 16);
}

// The file's layout, read here independently of the loader.
struct Layout {
    size_t pe, optional, directories, firstSection;
    uint32_t sizeOfHeaders;
    bool wide; // PE32+

    // Members are initialised in the order of their declaration, so `pe` and `optional` must stay
    // declared ahead of the ones computed from them. The optional header's first bytes tell the
    // formats apart: after 0B 02 the directories start at 112, otherwise at 96.
    explicit Layout(const File &file)
        : pe(get32(file, 0x3C)), optional(pe + 24),
          directories(optional + (file[optional] == 0x0B && file[optional + 1] == 0x02 ? 112 : 96)),
          firstSection(optional + get16(file, pe + 20)), sizeOfHeaders(get32(file, optional + 60)),
          wide(file[optional + 1] == 0x02)
    {
    }

    size_t directory(unsigned index) const { return directories + 8 * index; }

    // The file offset of an RVA inside a section.
    size_t offset(const File &file, uint32_t rva) const
    {
        size_t sections = get16(file, pe + 6);
        // Only bytes stored in the file count, hence the raw size at offset 16. With a section at
        // RVA 0x2000 stored at 0x600, RVA 0x2010 gives 0x610.
        for (size_t s = firstSection; s < firstSection + 40 * sections; s += 40) {
            uint32_t start = get32(file, s + 12), bytes = get32(file, s + 16);
            if (rva >= start && rva - start < bytes)
                return get32(file, s + 20) + (rva - start);
        }
        ADD_FAILURE() << "RVA " << rva << " lies in no section";
        return 0;
    }

    size_t exports(const File &file) const { return offset(file, get32(file, directory(0))); }

    // Room for 24 bytes at the end of the headers, zero in the file, whose
    // RVA is its file offset.
    uint32_t slack(const File &file) const
    {
        // The 24 bytes hold a 12-byte relocation block, 4 unused bytes and a pointer of up to 8.
        // What is patched in here reaches the image because the loader copies sizeOfHeaders bytes
        // to RVA 0.
        uint32_t at = sizeOfHeaders - 24;
        for (uint32_t i = at; i < sizeOfHeaders; ++i)
            EXPECT_EQ(file[i], 0) << "no room at the end of the headers";
        return at;
    }

    // A base relocation block of one entry of `type` at `target`, in the
    // headers' slack.
    void relocation(File &file, unsigned type, uint32_t target) const
    {
        uint32_t block = slack(file);
        put32(file, block, target & ~0xFFFu);
        put32(file, block + 4, 12);
        // Type 10 and target 0x1234 give page 0x1000 above and the entry 0xA234 here.
        put16(file, block + 8, type << 12 | (target & 0xFFF));
        put16(file, block + 10, 0); // padding entry
        // Takes the place of the DLL's own relocation directory, so the loader sees this block
        // alone.
        put32(file, directory(5), block);
        put32(file, directory(5) + 4, 12);
    }
};

const char *dllPath()
{
    const char *path = std::getenv("QUILLET_TEST_DLL");
    return path != nullptr ? path : "quillet.dll";
}

File readDll()
{
    std::ifstream in(dllPath(), std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << dllPath() << " (QUILLET_TEST_DLL)";
    return File{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps the image and keeps it for the test's length.
struct Mapped {
    // Must be declared before `refusal`, whose initialiser has pe::map fill it. In the other
    // order, the image's own initialisation would come afterwards and wipe the mapping's address.
    pe::Image image;
    std::string refusal;
    explicit Mapped(const File &file) : refusal(pe::map(file, image)) {}
    ~Mapped() { pe::unmap(image); }
};

TEST(PeLoader, FindsBothFunctionsByNameAndByOrdinalAndNothingElse)
{
    Mapped dll(readDll());
    ASSERT_EQ(dll.refusal, "");
    void *int2bits = pe::exportByName(dll.image, "int2bits");
    void *bits2int = pe::exportByName(dll.image, "bits2int");
    ASSERT_NE(int2bits, nullptr);
    ASSERT_NE(bits2int, nullptr);
    EXPECT_NE(int2bits, bits2int);
    EXPECT_EQ(pe::exportByOrdinal(dll.image, 1), int2bits);
    EXPECT_EQ(pe::exportByOrdinal(dll.image, 2), bits2int);
    // Less the base of 1, these give the indexes 0xFFFFFFFF (wrapped), 2 and 0xFFFFFFFE, all past
    // the two functions.
    for (uint32_t ordinal : {0u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(pe::exportByOrdinal(dll.image, ordinal), nullptr) << "ordinal " << ordinal;
    // Other case, the decorated forms, a mere prefix and the empty string must all miss, since the
    // lookup is exact.
    for (const char *name : {"Bits2int", "BITS2INT", "bits2int@12", "_bits2int@12", "int2bits@16", "bits2in",
                             "DllMain", ""})
        EXPECT_EQ(pe::exportByName(dll.image, name), nullptr) << name;
}

TEST(PeLoader, CallsTheFunctionsThroughEntriesOfThisProcessConvention)
{
    Mapped dll(readDll());
    ASSERT_EQ(dll.refusal, "");
    auto read = reinterpret_cast<int32_t (*)(const uint8_t *, uint32_t, int32_t)>(
        pe::linuxEntry(dll.image, "bits2int"));
    auto write = reinterpret_cast<void (*)(uint8_t *, uint32_t, int32_t, uint32_t)>(
        pe::linuxEntry(dll.image, "int2bits"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(pe::linuxEntry(dll.image, "DllMain"), nullptr);
    uint8_t bytes[3] = {0x05, 0x00, 0xFF};
    // 0xABC is 101 01011110 0 when split at the byte borders after bit 5. The first three bits are
    // already set in 0x05, the next eight make 0x5E, and the last one is the top bit of the third
    // byte, whose other bits are expected to be cleared from 0xFF.
    write(bytes, 5, 12, 0xABC); // the header's example
    EXPECT_EQ(bytes[0], 0x05);
    EXPECT_EQ(bytes[1], 0x5E);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(read(bytes, 5, 12), 0xABC);
    EXPECT_EQ(read(bytes, 0, 24), 0x055E00);
}

TEST(PeLoader, GivesEachSectionItsProtection)
{
    Mapped dll(readDll());
    ASSERT_EQ(dll.refusal, "");
    // volatile keeps the compiler from dropping accesses whose results nothing uses.
    volatile uint8_t *code = static_cast<uint8_t *>(pe::exportByName(dll.image, "bits2int"));
    volatile uint8_t *header = dll.image.base;
    uint8_t sink = 0;
    // Reading comes first: it shows that both addresses are mapped, so the failures expected of
    // the writes below come from the protection.
    EXPECT_TRUE(platform::completes([&] { sink = static_cast<uint8_t>(*code + *header); }));
    EXPECT_FALSE(platform::completes([&] { *code = sink; })) << "the code is writable";
    EXPECT_FALSE(platform::completes([&] { *header = sink; })) << "the headers are writable";
}

TEST(PeLoader, AppliesBaseRelocations)
{
    File file = readDll();
    Layout layout(file);
    uint32_t target = layout.slack(file) + 16; // after the block's 12 bytes
    uint64_t imageBase = layout.wide ? get32(file, layout.optional + 24) | uint64_t{get32(file, layout.optional + 28)} << 32
                                     : get32(file, layout.optional + 28);
    uint64_t linked = imageBase + 0x1234;
    layout.relocation(file, layout.wide ? 10 : 3, target);
    // Must follow relocation(), because the slack() call in there expects these bytes to be still
    // zero.
    put32(file, target, static_cast<uint32_t>(linked));
    if (layout.wide)
        put32(file, target + 4, static_cast<uint32_t>(linked >> 32));
    Mapped dll(file);
    ASSERT_EQ(dll.refusal, "");
    uintptr_t pointer;
    std::memcpy(&pointer, dll.image.base + target, sizeof pointer);
    // The loader adds the same distance to whatever the pointer holds, so 0x1234 need not be the
    // RVA of anything; it only has to come out at the same distance from the new base.
    EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(dll.image.base) + 0x1234);
}

struct Fault {
    const char *what;
    // Gets the layout read before the patch, so the offsets stay right even where the patch
    // damages the headers.
    std::function<void(File &, const Layout &)> patch;
    const char *refusal; // part of the message
};

TEST(PeLoader, RefusesWhatItDoesNotHandleSayingWhy)
{
    const File dll = readDll();
    const Fault faults[] = {
        {"no MZ header", [](File &f, const Layout &) { f[0] = 'X'; }, "no MZ header"},
        {"no PE signature", [](File &f, const Layout &l) { f[l.pe] = 'X'; }, "no PE signature"},
        {"the other machine",
         [](File &f, const Layout &l) { put16(f, l.pe + 4, l.wide ? 0x014C : 0x8664); }, "machine type"},
        {"the other optional header", [](File &f, const Layout &l) { f[l.optional + 1] ^= 0x03; },
         "optional header magic"},
        {"cut short", [](File &f, const Layout &l) { f.resize(l.firstSection + 8); }, "headers cut short"},
        // An import descriptor that is not the terminating one: the export
        // directory's bytes, whose name field (offset 12 in both) names the
        // module itself.
        {"an import",
         [](File &f, const Layout &l) {
             put32(f, l.directory(1), get32(f, l.directory(0)));
             put32(f, l.directory(1) + 4, 40);
         },
         "imports from quillet.dll"},
        {"a delay import",
         [](File &f, const Layout &l) {
             put32(f, l.directory(13), get32(f, l.directory(0)));
             put32(f, l.directory(13) + 4, 32);
         },
         "delay-loaded imports"},
        {"a load configuration",
         [](File &f, const Layout &l) {
             put32(f, l.directory(10), get32(f, l.directory(0)));
             put32(f, l.directory(10) + 4, 40);
         },
         "a load configuration"},
        {"thread-local storage",
         [](File &f, const Layout &l) {
             put32(f, l.directory(9), get32(f, l.directory(0)));
             put32(f, l.directory(9) + 4, 24);
         },
         "thread-local storage"},
        {"a relocation of another type", [](File &f, const Layout &l) { l.relocation(f, 1, 0x40); },
         "base relocation of type 1"},
        {"the other pointer relocation",
         [](File &f, const Layout &l) { l.relocation(f, l.wide ? 3 : 10, 0x40); },
         "which this loader does not apply"},
        {"a relocation outside the image",
         [](File &f, const Layout &l) { l.relocation(f, l.wide ? 10 : 3, 0x7FFFF000); }, "outside the image"},
        {"section alignment of 512 bytes", [](File &f, const Layout &l) { put32(f, l.optional + 32, 512); },
         "section alignment 0x200"},
        {"ordinal base 0", [](File &f, const Layout &l) { put32(f, l.exports(f) + 16, 0); }, "ordinal base 0"},
        {"a third function", [](File &f, const Layout &l) { put32(f, l.exports(f) + 20, 3); }, "3 functions"},
        {"the names swapped",
         [](File &f, const Layout &l) {
             size_t names = l.offset(f, get32(f, l.exports(f) + 32));
             uint32_t first = get32(f, names);
             put32(f, names, get32(f, names + 4));
             put32(f, names + 4, first);
         },
         "exported name 0 is int2bits, expected bits2int"},
        {"the ordinals swapped",
         [](File &f, const Layout &l) {
             size_t ordinals = l.offset(f, get32(f, l.exports(f) + 36));
             put16(f, ordinals, 0);
             put16(f, ordinals + 2, 1);
         },
         "bits2int is ordinal 1, expected 2"},
        {"a decorated name",
         [](File &f, const Layout &l) {
             size_t name = l.offset(f, get32(f, l.offset(f, get32(f, l.exports(f) + 32))));
             f[name] = 'B';
         },
         "exported name 0 is Bits2int"},
        {"another module name",
         [](File &f, const Layout &l) { f[l.offset(f, get32(f, l.exports(f) + 12))] = 'Q'; },
         "export directory of module Quillet.dll"},
        {"an export into the export directory (a forwarder)",
         [](File &f, const Layout &l) {
             put32(f, l.offset(f, get32(f, l.exports(f) + 28)), get32(f, l.directory(0)));
         },
         "ordinal 1 leads to RVA"},
    };
    for (const Fault &fault : faults) {
        File file = dll;
        fault.patch(file, Layout(file));
        Mapped image(file);
        EXPECT_NE(image.refusal.find(fault.refusal), std::string::npos)
            << fault.what << ": refused with \"" << image.refusal << "\", expected \"" << fault.refusal << "\"";
        EXPECT_EQ(image.image.base, nullptr) << fault.what << ": left mapped";
    }
}

// Every machine but the file's own: x86, x64, ARM64, and the ARM64EC and
// 32-bit ARM ones that no host of these tests runs.
TEST(PeLoader, RefusesEveryOtherMachine)
{
    const File dll = readDll();
    uint32_t own = get16(dll, Layout(dll).pe + 4);
    for (uint32_t machine : {0x014Cu, 0x8664u, 0xAA64u, 0xA641u, 0x01C4u}) {
        if (machine == own)
            continue;
        File file = dll;
        put16(file, Layout(file).pe + 4, machine);
        Mapped image(file);
        char expected[40];
        std::snprintf(expected, sizeof expected, "machine type 0x%X,", machine);
        EXPECT_NE(image.refusal.find(expected), std::string::npos)
            << "machine " << machine << ": refused with \"" << image.refusal << "\"";
        EXPECT_EQ(image.image.base, nullptr);
    }
}

// Every base relocation type but the one of the file's pointer size
// (HIGHLOW for PE32, DIR64 for PE32+): among them ARM's MOV32 (5) and
// Thumb's MOV32 (7), which ARM64 images do not use, and RISC-V's and
// LoongArch's (5 to 9).
TEST(PeLoader, RefusesEveryOtherRelocationType)
{
    const File dll = readDll();
    unsigned pointer = Layout(dll).wide ? 10 : 3;
    for (unsigned type = 1; type < 16; ++type) {
        if (type == pointer)
            continue;
        File file = dll;
        Layout layout(file);
        layout.relocation(file, type, 0x40);
        Mapped image(file);
        EXPECT_NE(image.refusal.find("base relocation of type " + std::to_string(type) + " "), std::string::npos)
            << "type " << type << ": refused with \"" << image.refusal << "\"";
        EXPECT_EQ(image.image.base, nullptr);
    }
}

} // namespace
