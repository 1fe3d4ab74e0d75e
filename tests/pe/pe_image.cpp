#include "pe/pe_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pe {

namespace {

// What this process can run: the machine type, the optional header's magic
// (PE32 or PE32+) and the one base relocation type of its pointer size
// (HIGHLOW or DIR64). On any other processor every image is refused.
#if defined(__i386__)
constexpr uint16_t hostMachine = 0x014C, hostMagic = 0x10B;
constexpr unsigned pointerRelocation = 3;
#elif defined(__x86_64__)
constexpr uint16_t hostMachine = 0x8664, hostMagic = 0x20B;
constexpr unsigned pointerRelocation = 10;
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Windows on ARM64 (0xAA64), whose DLLs reach their data PC-relatively
// (ADRP) and so need base relocations only for stored pointers: DIR64.
constexpr uint16_t hostMachine = 0xAA64, hostMagic = 0x20B;
constexpr unsigned pointerRelocation = 10;
#else
constexpr uint16_t hostMachine = 0, hostMagic = 0;
constexpr unsigned pointerRelocation = 0;
#endif
constexpr size_t pointerBytes = sizeof(void *);

// Data directories and section flags.
enum Directory { Export = 0, Import = 1, Relocations = 5, Tls = 9, LoadConfig = 10, DelayImport = 13 };
constexpr uint32_t memExecute = 0x20000000, memRead = 0x40000000, memWrite = 0x80000000;

// Little-endian fields, whatever the host's byte order.
uint32_t le16(const uint8_t *at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8;
}

uint32_t le32(const uint8_t *at)
{
    return le16(at) | le16(at + 2) << 16;
}

uint64_t le64(const uint8_t *at)
{
    return le32(at) | uint64_t{le32(at + 4)} << 32;
}

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// True when [rva, rva + bytes) lies inside the mapped image.
bool inside(const Image &image, uint64_t rva, uint64_t bytes)
{
    // Subtracts instead of adding rva and bytes, which could wrap; the first comparison keeps the
    // difference from going below zero. In an image of 0x3000 bytes, 8 bytes at 0x2FF8 pass and 9
    // do not.
    return rva <= image.size && bytes <= image.size - rva;
}

// The NUL-terminated string at `rva`, or null if it runs past the image.
const char *stringAt(const Image &image, uint32_t rva)
{
    if (!inside(image, rva, 1))
        return nullptr;
    // The search ends with the mapping, so a string without a terminator gives null instead of a
    // read past the last page.
    const void *end = std::memchr(image.base + rva, 0, image.size - rva);
    return end == nullptr ? nullptr : reinterpret_cast<const char *>(image.base + rva);
}

// The headers as read from the file, bounds already checked.
struct Headers {
    uint64_t imageBase;
    uint32_t sectionAlignment, sizeOfImage, sizeOfHeaders;
    uint32_t directories;     // file offset of the data directories
    uint32_t directoryCount;
    uint32_t sectionTable;    // file offset
    uint32_t sectionCount;
    uint32_t directoryRva(const std::vector<uint8_t> &file, unsigned index) const
    {
        // An entry is 8 bytes, the RVA and then the size. A directory past the count reads as 0,
        // which the callers take as absent; readHeaders has made sure that the counted ones lie
        // within the optional header.
        return index < directoryCount ? le32(&file[directories + 8 * index]) : 0;
    }
    uint32_t directorySize(const std::vector<uint8_t> &file, unsigned index) const
    {
        return index < directoryCount ? le32(&file[directories + 8 * index + 4]) : 0;
    }
};

// Fills `h` and returns an empty string, or returns the reason for a refusal, when `h` may be
// partly filled. The order matters: signature, machine and magic are settled before the fields
// whose offsets depend on the magic.
std::string readHeaders(const std::vector<uint8_t> &file, Headers &h)
{
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z')
        return "not a PE file: no MZ header";
    uint32_t pe = le32(&file[0x3C]);
    // The first comparison keeps the subtraction from wrapping. The 24 bytes are the signature's 4
    // and the file header's 20, which are read next.
    if (pe > file.size() || file.size() - pe < 24 || std::memcmp(&file[pe], "PE\0\0", 4) != 0)
        return "not a PE file: no PE signature";
    uint32_t machine = le16(&file[pe + 4]);
    if (hostMachine == 0 || machine != hostMachine)
        return "machine type " + hex(machine) + ", but this process runs " + hex(hostMachine);
    h.sectionCount = le16(&file[pe + 6]);
    uint32_t optional = pe + 24, optionalSize = le16(&file[pe + 20]);
    uint32_t magic = optionalSize >= 2 && file.size() - optional >= 2 ? le16(&file[optional]) : 0;
    if (magic != hostMagic)
        return "optional header magic " + hex(magic) + ", expected " + hex(hostMagic);
    uint32_t fixedPart = magic == 0x10B ? 96 : 112; // the fields before the directories
    h.sectionTable = optional + optionalSize;
    // The section table follows the optional header, so room for its 40-byte entries also proves
    // that the optional header is in the file. 40ull makes the sum 64-bit, where it cannot wrap.
    if (optionalSize < fixedPart || file.size() < h.sectionTable + 40ull * h.sectionCount)
        return "headers cut short";
    const uint8_t *o = &file[optional];
    // PE32 has a 4-byte base at 28, PE32+ an 8-byte one at 24. Both end at 32, so the next three
    // fields have the same offsets in either format.
    h.imageBase = magic == 0x10B ? le32(o + 28) : le64(o + 24);
    h.sectionAlignment = le32(o + 32);
    h.sizeOfImage = le32(o + 56);
    h.sizeOfHeaders = le32(o + 60);
    h.directories = optional + fixedPart;
    h.directoryCount = le32(o + fixedPart - 4);
    // Without this, a large count would let directoryRva read past the optional header. In PE32+,
    // an optional header of 240 bytes has room for (240 - 112) / 8 = 16 directories.
    if (h.directoryCount > (optionalSize - fixedPart) / 8)
        return "headers cut short";
    return "";
}

// The image's pages' protection, section by section from their flags; the
// headers read-only.
std::string protect(const std::vector<uint8_t> &file, const Headers &h, Image &image)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (mprotect(image.base, page, PROT_READ) != 0)
        return "mprotect failed";
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        const uint8_t *s = &file[h.sectionTable + 40 * i];
        uint32_t extent = le32(s + 8) != 0 ? le32(s + 8) : le32(s + 16), rva = le32(s + 12);
        uint32_t flags = le32(s + 36);
        int protection = (flags & memRead ? PROT_READ : 0) | (flags & memWrite ? PROT_WRITE : 0) |
                         (flags & memExecute ? PROT_EXEC : 0);
        size_t bytes = (extent + page - 1) / page * page;
        // The instructions just copied, seen by the instruction fetches of
        // a processor whose caches do not snoop (ARM); nothing on x86.
        if (flags & memExecute)
            __builtin___clear_cache(reinterpret_cast<char *>(image.base + rva),
                                    reinterpret_cast<char *>(image.base + rva + bytes));
        if (extent != 0 && mprotect(image.base + rva, bytes, protection) != 0)
            return "mprotect failed";
    }
    return "";
}

// Adds the distance between where the image lies and where it was linked
// to every pointer that the base relocations list.
std::string relocate(const std::vector<uint8_t> &file, const Headers &h, Image &image)
{
    uint32_t rva = h.directoryRva(file, Relocations), size = h.directorySize(file, Relocations);
    if (size == 0)
        return "";
    if (!inside(image, rva, size))
        return "base relocations outside the image";
    // Wraps when the image lies below its linked address, and the addition modulo the pointer's
    // width makes up for it. Linked at 0x10000000 and mapped at 0x20000000, the pointer 0x10001234
    // becomes 0x20001234.
    uint64_t delta = reinterpret_cast<uintptr_t>(image.base) - h.imageBase; // modulo 2^64
    // Each block must fit into what is left, so `at` cannot pass `size` and the subtraction cannot
    // wrap. A rest of fewer than 8 bytes cannot hold a block header and is ignored.
    for (uint32_t at = 0; size - at >= 8;) {
        const uint8_t *block = image.base + rva + at;
        uint32_t pageRva = le32(block), blockSize = le32(block + 4);
        // A size below 8 would not cover the block's own header, and a size of 0 would keep the
        // loop on the same block forever.
        if (blockSize < 8 || blockSize > size - at)
            return "malformed base relocation block at RVA " + hex(rva + at);
        for (uint32_t entry = 8; entry + 2 <= blockSize; entry += 2) {
            // The top 4 bits are the type, the low 12 the offset in the page: 0xA234 in the block
            // for page 0x1000 is type 10 at RVA 0x1234.
            uint32_t word = le16(block + entry), type = word >> 12;
            uint64_t target = uint64_t{pageRva} + (word & 0xFFF);
            if (type == 0) // padding
                continue;
            if (type != pointerRelocation)
                return "base relocation of type " + std::to_string(type) + " at RVA " + hex(target) +
                       ", which this loader does not apply";
            if (!inside(image, target, pointerBytes))
                return "base relocation at RVA " + hex(target) + ", outside the image";
            uintptr_t pointer;
            std::memcpy(&pointer, image.base + target, pointerBytes); // the host's own byte order
            pointer += static_cast<uintptr_t>(delta);
            std::memcpy(image.base + target, &pointer, pointerBytes);
        }
        at += blockSize;
    }
    return "";
}

// The export table, checked as quillet's: module quillet.dll, ordinal base
// 1, two functions, both named, names sorted, ordinal 1 int2bits and 2
// bits2int, each leading into an executable section (not a forwarder).
std::string checkExports(const std::vector<uint8_t> &file, const Headers &h, Image &image)
{
    uint32_t rva = h.directoryRva(file, Export), size = h.directorySize(file, Export);
    if (size < 40 || !inside(image, rva, size))
        return "no export directory";
    const uint8_t *d = image.base + rva;
    const char *module = stringAt(image, le32(d + 12));
    if (module == nullptr || std::strcmp(module, "quillet.dll") != 0)
        return std::string("export directory of module ") + (module ? module : "(unreadable)");
    uint32_t base = le32(d + 16), functions = le32(d + 20), names = le32(d + 24);
    if (base != 1 || functions != 2 || names != 2)
        return "ordinal base " + std::to_string(base) + ", " + std::to_string(functions) + " functions, " +
               std::to_string(names) + " names; expected base 1, 2 functions, 2 names";
    uint32_t table = le32(d + 28), nameTable = le32(d + 32), ordinalTable = le32(d + 36);
    // Room for two 4-byte function RVAs, two 4-byte name RVAs and two 2-byte ordinals, by the
    // counts just checked. exportByOrdinal and exportByName later rely on this.
    if (!inside(image, table, 8) || !inside(image, nameTable, 8) || !inside(image, ordinalTable, 4))
        return "export tables outside the image";
    image.exports = rva;
    const char *expected[2] = {"bits2int", "int2bits"}; // sorted, ordinals 2 and 1
    for (uint32_t i = 0; i < 2; ++i) {
        const char *name = stringAt(image, le32(image.base + nameTable + 4 * i));
        // The table holds indexes without the base. bits2int, the name at position 0, must have
        // index 1, and 1 + 1 gives its ordinal 2.
        uint32_t ordinal = base + le16(image.base + ordinalTable + 2 * i);
        if (name == nullptr || std::strcmp(name, expected[i]) != 0)
            return std::string("exported name ") + std::to_string(i) + " is " + (name ? name : "(unreadable)") +
                   ", expected " + expected[i];
        if (ordinal != 2 - i)
            return std::string(name) + " is ordinal " + std::to_string(ordinal) + ", expected " +
                   std::to_string(2 - i);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t target = le32(image.base + table + 4 * i);
        bool executable = false;
        for (uint32_t s = 0; s < h.sectionCount; ++s) {
            const uint8_t *section = &file[h.sectionTable + 40 * s];
            uint32_t start = le32(section + 12), extent = std::max(le32(section + 8), le32(section + 16));
            if (target >= start && target - start < extent && le32(section + 36) & memExecute)
                executable = true;
        }
        // An RVA within the export directory denotes a forwarder's string, not code, so it is
        // refused even if its section is executable.
        if ((target >= rva && target - rva < size) || !executable)
            return "ordinal " + std::to_string(base + i) + " leads to RVA " + hex(target) +
                   ", no code of the module";
    }
    return "";
}

// Everything but the protection: headers and sections copied into fresh
// read-write pages, relocated, exports checked.
std::string place(const std::vector<uint8_t> &file, Image &image)
{
    Headers h{};
    std::string refusal = readHeaders(file, h);
    if (!refusal.empty())
        return refusal;
    if (h.directoryRva(file, Tls) != 0)
        return "thread-local storage (TLS directory), which this loader does not set up";
    if (h.directoryRva(file, DelayImport) != 0)
        return "delay-loaded imports, which this loader does not resolve";
    if (h.directoryRva(file, LoadConfig) != 0)
        return "a load configuration (security cookie, Control Flow Guard, ARM64X or ARM64EC metadata), "
               "which this loader does not honour";
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (h.sectionAlignment == 0 || h.sectionAlignment % page != 0)
        return "section alignment " + hex(h.sectionAlignment) + ", less than a page: sections could not have "
               "protections of their own";
    if (h.sizeOfHeaders > h.sizeOfImage || h.sizeOfHeaders > file.size())
        return "headers larger than the image or the file";

    image.size = (size_t{h.sizeOfImage} + page - 1) / page * page;
    void *pages = mmap(nullptr, image.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return "cannot map " + std::to_string(image.size) + " bytes";
    image.base = static_cast<uint8_t *>(pages);
    std::memcpy(image.base, file.data(), h.sizeOfHeaders);
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        const uint8_t *s = &file[h.sectionTable + 40 * i];
        uint32_t virtualSize = le32(s + 8), rva = le32(s + 12), rawSize = le32(s + 16), raw = le32(s + 20);
        uint32_t copied = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        if (rva % page != 0 || !inside(image, rva, std::max(virtualSize, copied)))
            return "section " + std::to_string(i) + " lies outside the image";
        if (raw > file.size() || copied > file.size() - raw)
            return "section " + std::to_string(i) + " runs past the end of the file";
        std::memcpy(image.base + rva, file.data() + raw, copied);
    }

    // A descriptor of all zeros ends the import list; MinGW's DLLs hold that
    // alone, which imports nothing.
    uint32_t imports = h.directoryRva(file, Import);
    if (h.directorySize(file, Import) != 0) {
        if (!inside(image, imports, 20))
            return "import directory outside the image";
        const uint8_t *first = image.base + imports;
        if (std::any_of(first, first + 20, [](uint8_t byte) { return byte != 0; })) {
            const char *from = stringAt(image, le32(first + 12));
            return std::string("imports from ") + (from ? from : "(unreadable name)") +
                   ", which this loader does not resolve";
        }
    }
    refusal = relocate(file, h, image);
    if (refusal.empty())
        refusal = checkExports(file, h, image);
    if (refusal.empty())
        refusal = protect(file, h, image);
    return refusal;
}

} // namespace

std::string map(const std::vector<uint8_t> &file, Image &image)
{
    // Forgets a mapping that `image` already holds without releasing it, so a caller who reuses an
    // Image must unmap it first. The null base also tells unmap that there is nothing to release
    // if place refuses before mapping.
    image = Image{};
    std::string refusal = place(file, image);
    if (!refusal.empty())
        unmap(image);
    return refusal;
}

std::string load(const char *path, Image &image)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("cannot open ") + path;
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return map(file, image);
}

void unmap(Image &image)
{
    if (image.base != nullptr)
        munmap(image.base, image.size);
    // Clearing the fields makes a second call do nothing. Addresses obtained from the image are
    // dead from here on.
    image = Image{};
}

void *exportByOrdinal(const Image &image, uint32_t ordinal)
{
    const uint8_t *d = image.base + image.exports;
    uint32_t index = ordinal - le32(d + 16); // wraps for ordinals below the base
    if (index >= le32(d + 20))
        return nullptr;
    return image.base + le32(image.base + le32(d + 28) + 4 * index);
}

void *exportByName(const Image &image, const char *name)
{
    const uint8_t *d = image.base + image.exports;
    // Compares exactly, case included. A match goes through the ordinal table because a name's
    // position is not its function's index: bits2int is name 0 but function 1.
    for (uint32_t i = 0; i < le32(d + 24); ++i)
        if (std::strcmp(stringAt(image, le32(image.base + le32(d + 32) + 4 * i)), name) == 0)
            return exportByOrdinal(image, le32(d + 16) + le16(image.base + le32(d + 36) + 2 * i));
    return nullptr;
}

#if defined(__i386__) || defined(__x86_64__)

#if defined(__i386__)
#define QUILLET_DLL_CALL __attribute__((stdcall))
#else
// Without the attribute the compiler would pass the arguments in the System V registers, where the
// DLL's code does not look for them.
#define QUILLET_DLL_CALL __attribute__((ms_abi))
#endif

namespace {

using DllBits2Int = int32_t(QUILLET_DLL_CALL *)(const uint8_t *, uint32_t, int32_t);
using DllInt2Bits = void(QUILLET_DLL_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);
// linuxEntry sets these before it returns the entry that uses them, without any locking. An entry
// may be called only while the image it points into stays mapped.
DllBits2Int dllBits2int;
DllInt2Bits dllInt2bits;

// The entries that the tests call: each passes its arguments on, in the
// DLL's convention, and reads and writes nothing else.
int32_t bits2intEntry(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    return dllBits2int(buffer, bitOffset, bitCount);
}

void int2bitsEntry(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    dllInt2bits(buffer, bitOffset, bitCount, value);
}

} // namespace

void *linuxEntry(const Image &image, const char *name)
{
    void *address = exportByName(image, name);
    if (address == nullptr)
        return nullptr;
    // The image's code is a function of the DLL's convention at that address.
    if (std::strcmp(name, "bits2int") == 0) {
        dllBits2int = reinterpret_cast<DllBits2Int>(address);
        return reinterpret_cast<void *>(&bits2intEntry);
    }
    if (std::strcmp(name, "int2bits") == 0) {
        dllInt2bits = reinterpret_cast<DllInt2Bits>(address);
        return reinterpret_cast<void *>(&int2bitsEntry);
    }
    return nullptr;
}

#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

// The Windows ARM64 convention passes these arguments as AAPCS64 does (x0 to
// x3, the result in w0), so the entries pass them on untouched; what it adds
// is checked at every call. x18 is the platform register (the thread's TEB
// on Windows), which a DLL never writes; x19 to x29, sp and the low halves of
// v8 to v15 (d8 to d15) come back as they went. Each entry saves this
// process's own copies, fills x18 to x29 and d8 to d15 with marks, calls the
// export, and compares: a broken rule ends the process with a message
// (conventionBroken) rather than let the host run on with damaged registers.
// The frame's own address, stored in it, tells whether sp came back.
extern "C" {
void *quillet_pe_arm64_targets[2]; // bits2int, int2bits
int32_t quillet_pe_arm64_bits2int(const uint8_t *, uint32_t, int32_t);
void quillet_pe_arm64_int2bits(uint8_t *, uint32_t, int32_t, uint32_t);
[[noreturn]] void quillet_pe_arm64_broken(uint64_t which, uint64_t broken);
}

// The marks: x<n> gets 0xC0DE0000'00000000 + n * 0x0001000100010001, d<n>
// the bit pattern 0x7FF8DEAD'00000000 + n (a NaN).
asm(R"(
    .macro quillet_mark_x n
    ldr x\n, =0xC0DE000000000000 + \n * 0x0001000100010001
    .endm
    .macro quillet_mark_d n
    ldr x12, =0x7FF8DEAD00000000 + \n
    fmov d\n, x12
    .endm
    // Sets bit `bit` of x16 when x<n> no longer holds its mark.
    .macro quillet_check_x n, bit
    ldr x12, =0xC0DE000000000000 + \n * 0x0001000100010001
    cmp x\n, x12
    cset x13, ne
    orr x16, x16, x13, lsl #\bit
    .endm
    .macro quillet_check_d n, bit
    ldr x12, =0x7FF8DEAD00000000 + \n
    fmov x14, d\n
    cmp x14, x12
    cset x13, ne
    orr x16, x16, x13, lsl #\bit
    .endm

    .macro quillet_checked_entry name, index
    .p2align 2
    .globl \name
    .hidden \name
    .type \name, %function
\name:
    adrp x9, quillet_pe_arm64_targets
    add x9, x9, :lo12:quillet_pe_arm64_targets
    ldr x9, [x9, #8 * \index]
    stp x29, x30, [sp, #-192]!
    mov x29, sp
    stp x19, x20, [sp, #16]
    stp x21, x22, [sp, #32]
    stp x23, x24, [sp, #48]
    stp x25, x26, [sp, #64]
    stp x27, x28, [sp, #80]
    stp d8, d9, [sp, #96]
    stp d10, d11, [sp, #112]
    stp d12, d13, [sp, #128]
    stp d14, d15, [sp, #144]
    mov x12, sp
    stp x18, x12, [sp, #160]
    .irp n, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29
    quillet_mark_x \n
    .endr
    .irp n, 8, 9, 10, 11, 12, 13, 14, 15
    quillet_mark_d \n
    .endr
    blr x9
    // Bit 0: sp; 1: x18; 2 to 12: x19 to x29; 13 to 20: d8 to d15.
    mov x16, xzr
    mov x12, sp
    ldr x13, [sp, #168]
    cmp x12, x13
    cset x16, ne
    quillet_check_x 18, 1
    .irp n, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29
    quillet_check_x \n, \n - 17
    .endr
    .irp n, 8, 9, 10, 11, 12, 13, 14, 15
    quillet_check_d \n, \n + 5
    .endr
    cbnz x16, 1f
    ldr x18, [sp, #160]
    ldp d14, d15, [sp, #144]
    ldp d12, d13, [sp, #128]
    ldp d10, d11, [sp, #112]
    ldp d8, d9, [sp, #96]
    ldp x27, x28, [sp, #80]
    ldp x25, x26, [sp, #64]
    ldp x23, x24, [sp, #48]
    ldp x21, x22, [sp, #32]
    ldp x19, x20, [sp, #16]
    ldp x29, x30, [sp], #192
    ret
1:  // sp may be anywhere near the frame: aligned down, away from it
    mov x12, sp
    sub x12, x12, #256
    and x12, x12, #~15
    mov sp, x12
    mov x29, xzr
    mov x0, #\index
    mov x1, x16
    bl quillet_pe_arm64_broken
    brk #0
    .ltorg
    .size \name, . - \name
    .endm

    .pushsection .text
    quillet_checked_entry quillet_pe_arm64_bits2int, 0
    quillet_checked_entry quillet_pe_arm64_int2bits, 1
    .popsection
    .purgem quillet_checked_entry
    .purgem quillet_check_d
    .purgem quillet_check_x
    .purgem quillet_mark_d
    .purgem quillet_mark_x
)");

// Says which rules the export broke, and ends the process: exit status 3.
void quillet_pe_arm64_broken(uint64_t which, uint64_t broken)
{
    char what[512] = "";
    size_t used = 0;
    auto add = [&](const char *format, unsigned n) {
        if (used < sizeof what)
            used += static_cast<size_t>(
                std::snprintf(what + used, sizeof what - used, "%s", used == 0 ? "" : ", "));
        if (used < sizeof what)
            used += static_cast<size_t>(std::snprintf(what + used, sizeof what - used, format, n));
    };
    if (broken & 1)
        add("sp not restored", 0);
    if (broken & 2)
        add("x18 (the platform register) written", 18);
    for (unsigned n = 19; n <= 29; ++n)
        if (broken >> (n - 17) & 1)
            add("x%u not preserved", n);
    for (unsigned n = 8; n <= 15; ++n)
        if (broken >> (n + 5) & 1)
            add("d%u not preserved", n);
    std::fprintf(stderr, "quillet.dll's %s broke the Windows ARM64 calling convention: %s\n",
                 which == 0 ? "bits2int" : "int2bits", what);
    std::fflush(stderr);
    _exit(3);
}

void *linuxEntry(const Image &image, const char *name)
{
    void *address = exportByName(image, name);
    if (address == nullptr)
        return nullptr;
    if (std::strcmp(name, "bits2int") == 0) {
        quillet_pe_arm64_targets[0] = address;
        return reinterpret_cast<void *>(&quillet_pe_arm64_bits2int);
    }
    if (std::strcmp(name, "int2bits") == 0) {
        quillet_pe_arm64_targets[1] = address;
        return reinterpret_cast<void *>(&quillet_pe_arm64_int2bits);
    }
    return nullptr;
}

#else

void *linuxEntry(const Image &, const char *)
{
    return nullptr; // map refuses every image here
}

#endif

} // namespace pe
