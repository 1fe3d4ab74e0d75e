// Calls bits2int and int2bits of one library over a sweep of fields, for a
// tracer that records every load and store to the traced pages (the valgrind
// tool or the qemu plugin beside this file).
// The buffer and two marker words live in pages at an address that the
// checker chooses, so that it can pick the calls' accesses out of the trace:
// each call sits between a store to the first marker and a store to the
// second, and the driver's own accesses to the buffer lie outside them.
//
// Usage: quillet_trace_driver LIBRARY ADDRESS
//        quillet_trace_driver linked|inline|constants|constants-unprotected ADDRESS
// "linked" calls the functions linked into the driver, in a static build:
// where the archive holds the C++, link-time optimisation inlines them into
// the calls below. "inline" makes the same sweep through quillet_inline.h
// with run-time arguments; "constants" calls it with constant positions and
// widths (constants.c), and "constants-unprotected" is that sweep's reads
// without their protection, a stand-in which must be flagged.
// Given --layout after ADDRESS, it makes no call: it prints where the traced
// pages lie, for the checker to trace them and pick the calls' accesses out,
// as
//   begin BEGIN end END buffer BUFFER low LOW high HIGH
// (addresses: the two markers, the pointer that the calls get, and the bytes
// LOW to HIGH - 1, whose accesses count as the calls'). Otherwise it prints
// one line per call, in the order of the calls:
//   bits2int BITOFFSET BITCOUNT FILL   or   int2bits BITOFFSET BITCOUNT VALUE FILL
// where BITOFFSET counts from the buffer pointer passed to the call, the
// layout's BUFFER, and FILL is the byte that the bytes around the
// field held (0 or 255), or 256 for random bytes.

#include "constants.h"
#include "library.h"
#include "platform.h"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Layout of the traced pages: the markers in the first page, the buffer
// from bufferStart on, with `lead` bytes before the pointer that the calls
// get, so that an access before the start byte is seen as well. Two more
// windows of the buffer are mapped far out, around the bytes 2^28 and 2^29
// that positions from 2^31 and near 2^32 - 1 start in.
constexpr size_t pagesBytes = 65536;
constexpr size_t bufferStart = 4096;
constexpr size_t lead = 64;
constexpr size_t farBytes = 16384;         // each far window, from `lead` before its byte
constexpr int32_t widest = 65536;          // the widest field that a reader call covers
constexpr uint32_t farOffsets[] = {0x80000000, 0xFFFFFFF8}; // at bytes 2^28 and 2^29 - 1

// The traced pages' layout when they start at `pages`.
struct Layout {
    uintptr_t begin;  // the first marker
    uintptr_t end;    // the second
    uintptr_t buffer; // the pointer that the calls get
    uintptr_t low;    // the first byte whose accesses count as a call's
    uintptr_t high;   // the first byte past them: the end of the last far window
};

// The page-aligned start of the far window around the byte of `bitOffset`.
uintptr_t farWindow(uintptr_t buffer, uint32_t bitOffset)
{
    return (buffer + bitOffset / 8 - lead) & ~uintptr_t{4095};
}

Layout layoutAt(uintptr_t pages)
{
    Layout layout{pages, pages + sizeof(uint32_t), pages + bufferStart + lead, pages + bufferStart, 0};
    for (uint32_t bitOffset : farOffsets)
        layout.high = std::max(layout.high, farWindow(layout.buffer, bitOffset) + farBytes);
    return layout;
}

// The widths of the sweep: every width the writer refuses or takes up to
// 40 bits, and reads up to 80, then wide reads whose last 32 bits start at
// every place of a byte. The reader leaves out INT32_MAX: its field covers
// 2^28 bytes.
std::vector<int32_t> widths(bool reader)
{
    std::vector<int32_t> all;
    for (int32_t width = -3; width <= (reader ? 80 : 40); ++width)
        all.push_back(width);
    for (int32_t width : {INT32_MIN, INT32_MIN + 1, 100, 255, 257, 999, 1000, 1001, 1003, 1005, widest})
        all.push_back(width);
    if (!reader)
        for (int32_t width : {48, 64, INT32_MAX})
            all.push_back(width);
    return all;
}

// A fixed-seed xorshift, so that every run makes the same calls.
uint32_t nextRandom()
{
    static uint32_t state = 0x9E3779B9;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Values for a writer call of `width` bits: 0, all ones, the last bit alone
// and the first bit alone (a tail holding a 1 and a tail of zeros once the
// field leaves its start byte), only bits above the field, and random
// values.
std::vector<uint32_t> values(int32_t width)
{
    if (width < 1 || width > 32)
        return {0, 0xFFFFFFFF};
    uint32_t w = static_cast<uint32_t>(width);
    std::vector<uint32_t> all{0, 0xFFFFFFFF, 1, 0x12345ABC, nextRandom(), nextRandom()};
    if (w > 1)
        all.push_back(uint32_t{1} << (w - 1));
    if (w < 32)
        all.push_back(0xFFFFFFFF << w);
    return all;
}

// Bytes from the start byte on that a call's field covers, at least one;
// `most` is the widest field that the function takes.
size_t coveredBytes(uint32_t bitOffset, int32_t width, int32_t most)
{
    if (width < 1 || width > most)
        return 1;
    return (bitOffset % 8 + static_cast<uint32_t>(width) + 7) / 8;
}

// Maps `bytes` at `address` (page-aligned), or exits: a mapping elsewhere
// would be invisible to the checker.
void mapAt(uintptr_t address, size_t bytes)
{
    void *want = reinterpret_cast<void *>(address);
    void *got = mmap(want, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        std::fprintf(stderr, "cannot map the traced pages at %p\n", want);
        std::exit(2);
    }
}

// The traced pages, mapped by mapPages. Volatile throughout, so that no
// store of the driver's own moves between a marker and the call.
volatile uint32_t *begin;
volatile uint32_t *end;
uintptr_t bufferAddress;
uint32_t calls = 0;

void mapPages(uintptr_t pages)
{
    Layout layout = layoutAt(pages);
    bufferAddress = layout.buffer;
    mapAt(pages, pagesBytes);
    for (uint32_t bitOffset : farOffsets)
        mapAt(farWindow(bufferAddress, bitOffset), farBytes);
    begin = reinterpret_cast<uint32_t *>(layout.begin);
    end = reinterpret_cast<uint32_t *>(layout.end);
}

// Refills the bytes around a field of `width` bits at bitOffset, for a
// function that takes widths up to `most`, then stores the first marker.
void beforeCall(uint32_t bitOffset, int32_t width, int32_t most, unsigned fill)
{
    uintptr_t from = bufferAddress + bitOffset / 8 - 1;
    uintptr_t to = bufferAddress + bitOffset / 8 + coveredBytes(bitOffset, width, most) + 1;
    for (uintptr_t byte = from; byte != to; ++byte)
        *reinterpret_cast<volatile uint8_t *>(byte) = static_cast<uint8_t>(fill < 256 ? fill : nextRandom());
    *begin = ++calls;
}

void afterCall()
{
    *end = calls;
}

// The hooks of the sweep with constant arguments: the same lines and
// brackets as sweep's.
const TraceHooks constantHooks = {
    nullptr,
    [](uint32_t bitOffset, int32_t bitCount, unsigned fill) {
        std::printf("bits2int %" PRIu32 " %" PRId32 " %u\n", bitOffset, bitCount, fill);
        beforeCall(bitOffset, bitCount, widest, fill);
    },
    [](uint32_t bitOffset, int32_t bitCount, uint32_t value, unsigned fill) {
        std::printf("int2bits %" PRIu32 " %" PRId32 " %" PRIu32 " %u\n", bitOffset, bitCount, value, fill);
        beforeCall(bitOffset, bitCount, 32, fill);
    },
    afterCall,
};

} // namespace

// Makes the sweep's calls through read(buffer, bitOffset, bitCount) and
// write(buffer, bitOffset, bitCount, value).
template <class Read, class Write>
void sweep(Read read, Write write)
{
    uint8_t *buffer = reinterpret_cast<uint8_t *>(bufferAddress);
    volatile int32_t sink = 0;

    // Refills the bytes around the field, then makes the call between the
    // two markers.
    auto bracket = [&](uint32_t bitOffset, int32_t width, int32_t most, unsigned fill, auto call) {
        beforeCall(bitOffset, width, most, fill);
        call();
        afterCall();
    };

    // Start bits 0 to 7 in bytes 0, 17, 34 ... 119, whose addresses are 0 to
    // 7 mod 8 (the buffer pointer is 64-aligned), and from positions 2^31
    // and 2^32 - 8 on, where a position has its top bit set and a field
    // runs past 2^32 - 1.
    std::vector<uint32_t> offsets;
    for (uint32_t first : {0u, 17 * 8u, 34 * 8u, 51 * 8u, 68 * 8u, 85 * 8u, 102 * 8u, 119 * 8u,
                           farOffsets[0], farOffsets[1]})
        for (uint32_t startBit = 0; startBit < 8; ++startBit)
            offsets.push_back(first + startBit);
    for (unsigned fill : {0x00u, 0xFFu, 256u}) {
        for (int32_t width : widths(true))
            for (uint32_t bitOffset : offsets) {
                if (width == widest && bitOffset >= 8) // 2^13 loads: once per start bit is enough
                    continue;
                std::printf("bits2int %" PRIu32 " %" PRId32 " %u\n", bitOffset, width, fill);
                bracket(bitOffset, width, widest, fill, [&] { sink = read(buffer, bitOffset, width); });
            }
        for (int32_t width : widths(false))
            for (uint32_t bitOffset : offsets)
                for (uint32_t value : values(width)) {
                    std::printf("int2bits %" PRIu32 " %" PRId32 " %" PRIu32 " %u\n", bitOffset, width,
                                value, fill);
                    bracket(bitOffset, width, 32, fill, [&] { write(buffer, bitOffset, width, value); });
                }
    }
    (void)sink;
}

int main(int argc, char **argv)
{
    if (argc != 3 && (argc != 4 || std::strcmp(argv[3], "--layout") != 0)) {
        std::fprintf(stderr,
                     "usage: %s LIBRARY|pe:DLL|linked|inline|constants|constants-unprotected ADDRESS [--layout]\n",
                     argv[0]);
        return 2;
    }
    uintptr_t pages = static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 0));
    if (argc == 4) {
        Layout layout = layoutAt(pages);
        std::printf("begin %#" PRIxPTR " end %#" PRIxPTR " buffer %#" PRIxPTR " low %#" PRIxPTR " high %#" PRIxPTR
                    "\n", layout.begin, layout.end, layout.buffer, layout.low, layout.high);
        return 0;
    }
    mapPages(pages);
    std::string mode = argv[1];
    if (mode == "constants" || mode == "constants-unprotected") {
        TraceHooks hooks = constantHooks;
        hooks.buffer = reinterpret_cast<uint8_t *>(bufferAddress);
        if (mode == "constants")
            traceConstants(&hooks, 1);
        else
            traceConstantsUnprotected(&hooks, 0); // its loads are what the stand-in is for

        return 0;
    }
    if (mode == "inline") {
        sweep(inlineForm.bits2int, inlineForm.int2bits);
        return 0;
    }
#ifdef QUILLET_TRACE_LINKED
    if (mode == "linked") {
        sweep([](const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount) {
            return bits2int(buffer, bitOffset, bitCount);
        }, [](uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value) {
            int2bits(buffer, bitOffset, bitCount, value);
        });
        return 0;
    }
#endif
    // pe:DLL: a Windows DLL, mapped by the tests' PE loader.
    bool dll = std::strncmp(argv[1], "pe:", 3) == 0;
    void *library = dll ? platform::loadDll(argv[1] + 3) : platform::loadLibrary(argv[1]);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    Exports lib = findExports(library);
    if (lib.bits2int == nullptr || lib.int2bits == nullptr) {
        std::fprintf(stderr, "%s lacks bits2int or int2bits\n", argv[1]);
        return 2;
    }
    sweep(lib.bits2int, lib.int2bits);
    return 0;
}
