// Calls bits2int and int2bits of one library over a sweep of fields, for a
// tracer that records every load and store of the process (valgrind's lackey).
// The buffer and two marker words live in pages at an address that the
// checker chooses, so that it can pick the calls' accesses out of the trace:
// each call sits between a store to the first marker and a store to the
// second, and the driver's own accesses to the buffer lie outside them.
//
// Usage: quillet_trace_driver LIBRARY ADDRESS
// Prints one line per call, in the order of the calls:
//   bits2int BITOFFSET BITCOUNT FILL   or   int2bits BITOFFSET BITCOUNT VALUE FILL
// where BITOFFSET counts from the buffer pointer passed to the call, which
// is ADDRESS + bufferStart.

#include "library.h"
#include "platform.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Layout of the traced pages: the markers in the first page, the buffer
// from bufferStart on, with `lead` bytes before the pointer that the calls
// get, so that an access before the start byte is seen as well.
constexpr size_t pagesBytes = 65536;
constexpr size_t bufferStart = 4096;
constexpr size_t lead = 64;
constexpr int32_t widest = 65536; // the widest field that a reader call covers

// The widths of the sweep. The reader leaves out INT32_MAX: its field
// covers 2^28 bytes, whose one-by-one trace would take hours.
std::vector<int32_t> widths(bool reader)
{
    std::vector<int32_t> all;
    for (int32_t width = -3; width <= 40; ++width)
        all.push_back(width);
    for (int32_t width : {INT32_MIN, INT32_MIN + 1, 48, 64, 1000, widest})
        all.push_back(width);
    if (!reader)
        all.push_back(INT32_MAX);
    return all;
}

// Values for a writer call of `width` bits: 0, all ones, the last bit alone
// and the first bit alone (a tail holding a 1 and a tail of zeros once the
// field leaves its start byte), a mix of bits, and only bits above the
// field.
std::vector<uint32_t> values(int32_t width)
{
    if (width < 1 || width > 32)
        return {0, 0xFFFFFFFF};
    uint32_t w = static_cast<uint32_t>(width);
    std::vector<uint32_t> all{0, 0xFFFFFFFF, 1, 0x12345ABC};
    if (w > 1)
        all.push_back(uint32_t{1} << (w - 1));
    if (w < 32)
        all.push_back(0xFFFFFFFF << w);
    return all;
}

// Bytes from the start byte on that a call's field covers, at least one.
size_t coveredBytes(uint32_t bitOffset, int32_t width)
{
    if (width < 1 || width > widest)
        return 1;
    return (bitOffset % 8 + static_cast<uint32_t>(width) + 7) / 8;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY ADDRESS\n", argv[0]);
        return 2;
    }
    void *library = platform::loadLibrary(argv[1]);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    Exports lib = findExports(library);
    if (lib.bits2int == nullptr || lib.int2bits == nullptr) {
        std::fprintf(stderr, "%s lacks bits2int or int2bits\n", argv[1]);
        return 2;
    }

    // The address is a hint: a mapping elsewhere would be invisible to the
    // checker, so it is refused.
    void *want = reinterpret_cast<void *>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 0)));
    void *pages = mmap(want, pagesBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != want) {
        std::fprintf(stderr, "cannot map the traced pages at %p\n", want);
        return 2;
    }
    // Volatile throughout, so that no store of the driver's own moves
    // between a marker and the call.
    volatile uint32_t *begin = static_cast<uint32_t *>(pages);
    volatile uint32_t *end = begin + 1;
    volatile uint8_t *region = static_cast<uint8_t *>(pages) + bufferStart;
    uint8_t *buffer = static_cast<uint8_t *>(pages) + bufferStart + lead;
    volatile int32_t sink = 0;
    uint32_t calls = 0;

    // Refills the bytes around the field, then makes the call between the
    // two markers.
    auto bracket = [&](uint32_t bitOffset, int32_t width, uint8_t fill, auto call) {
        size_t from = lead + bitOffset / 8 - 8;
        size_t to = lead + bitOffset / 8 + coveredBytes(bitOffset, width) + 8;
        for (size_t i = from; i < to; ++i)
            region[i] = fill;
        *begin = ++calls;
        call();
        *end = calls;
    };

    // Start bits 0 to 7 in byte 0, and start bit 1 in byte 16: start bytes
    // at even addresses, which the stand-in with 2-byte loads relies on.
    const uint32_t offsets[] = {0, 1, 2, 3, 4, 5, 6, 7, 129};
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        for (int32_t width : widths(true))
            for (uint32_t bitOffset : offsets) {
                std::printf("bits2int %" PRIu32 " %" PRId32 " %u\n", bitOffset, width, fill);
                bracket(bitOffset, width, fill, [&] { sink = lib.bits2int(buffer, bitOffset, width); });
            }
        for (int32_t width : widths(false))
            for (uint32_t bitOffset : offsets)
                for (uint32_t value : values(width)) {
                    std::printf("int2bits %" PRIu32 " %" PRId32 " %" PRIu32 " %u\n", bitOffset, width,
                                value, fill);
                    bracket(bitOffset, width, fill, [&] { lib.int2bits(buffer, bitOffset, width, value); });
                }
    }
    (void)sink;
    return 0;
}
