// Stand-ins for the library in the trace test, loaded by the driver in its
// place. With QUILLET_TRACE_FAULT 0 both functions make exactly the accesses
// that the library promises, through volatile pointers so that no optimiser
// changes them; the checker must pass them. Each other value builds them with
// one fault in how they touch the buffer, which the checker must flag. The
// results stay right in every build: only the accesses differ. Bytes pass
// through 32-bit locals: at -O0 GCC copies a byte between the buffer and a
// uint8_t local with s390x's MVC, whose accesses qemu's plugins do not see.

#include "quillet.h"

#include <stdint.h> // not <cstdint>: clang-cl builds the stand-in DLLs with no C++ library

namespace {

enum Fault {
    None,
    ReaderLoadsTwice,      // bits2int loads the start byte twice
    WriterStoresTwice,     // int2bits stores the first later byte twice
    WriterDescending,      // int2bits stores the later bytes last to first
    WriterLoadsLater,      // int2bits loads the last covered byte before storing it
    WriterStartLast,       // int2bits stores the start byte after the later bytes
    ReaderLoadsWide,       // bits2int also loads its first two bytes in one 2-byte load
    ReaderLoadsFarTwice,   // bits2int loads the start byte twice when bitOffset >= 2^31
    ReaderLoadsKeptTwice,  // bits2int loads the first byte of a wide field's last 32 bits
                           // twice, when the width is above 40 and no multiple of 8
    WriterLoadsMixedTwice, // int2bits loads a start byte that holds neither 00 nor FF twice
    WriterLoadsOddTwice,   // int2bits loads a start byte at an odd address twice
    ReaderLoadsWide2Mod4,  // bits2int also loads its first two bytes in one 2-byte load
                           // when the start byte's address is 2 mod 4
    WriterRewritesNext,    // int2bits, for a field of 8 bits or fewer, loads the byte after
                           // the field and stores it back (another thread's update is lost)
};

// Two bytes in one load, for the ReaderLoadsWide faults; may_alias lets it read the
// bytes of the buffer (GCC and Clang). Made only at an even address, so that
// it is one aligned load on every target.
using Pair = uint16_t __attribute__((may_alias));

constexpr Fault fault = static_cast<Fault>(QUILLET_TRACE_FAULT);

} // namespace

// The field's bits, first to last, shifted into a 32-bit value; a byte at a
// time, from the start byte up to the one that holds the field's last bit.
extern "C" QUILLET_API int32_t QUILLET_CALL
bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    if (bitCount <= 0)
        return 0;
    const volatile uint8_t *byte = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t head = 8 - startBit;
    uint32_t width = static_cast<uint32_t>(bitCount);
    uint32_t running = *byte & (0xFFu >> startBit);
    if (fault == ReaderLoadsTwice || (fault == ReaderLoadsFarTwice && bitOffset >= 0x80000000))
        running &= *byte; // the same value, from a second load
    uintptr_t address = reinterpret_cast<uintptr_t>(byte);
    if (width >= head + 8 && ((fault == ReaderLoadsWide && (address & 1) == 0) ||
                              (fault == ReaderLoadsWide2Mod4 && (address & 3) == 2)))
        (void)*reinterpret_cast<const volatile Pair *>(byte);
    if (width < head)
        return static_cast<int32_t>(running >> (head - width));
    // For a field wider than 32 bits, the byte that holds its last 32 bits' first.
    uint32_t kept = width > 32 ? (startBit + width - 32) / 8 : 0;
    uint32_t remaining = width - head;
    for (uint32_t i = 1; remaining >= 8; remaining -= 8, ++i) {
        running = running << 8 | uint32_t{byte[i]};
        if (fault == ReaderLoadsKeptTwice && i == kept && width > 40 && width % 8 != 0)
            (void)byte[i];
    }
    if (remaining > 0)
        running = running << remaining | uint32_t{byte[(width - head) / 8 + 1]} >> (8 - remaining);
    return static_cast<int32_t>(running);
}

// ORs the field's first bits into the start byte and stores each later
// covered byte whole, only when the field's bits after the start byte hold a 1.
extern "C" QUILLET_API void QUILLET_CALL
int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return;
    volatile uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);
    uint32_t pending = value << (32 - width); // first bit in bit 31
    uint32_t old = *start;
    if ((fault == WriterLoadsMixedTwice && old != 0x00 && old != 0xFF) ||
        (fault == WriterLoadsOddTwice && (reinterpret_cast<uintptr_t>(start) & 1) != 0))
        old = *start; // the same value, from a second load
    uint32_t first = old | pending >> (24 + startBit);
    if (fault != WriterStartLast)
        *start = static_cast<uint8_t>(first);
    pending <<= 8 - startBit;
    uint32_t later = pending == 0 ? 0 : (startBit + width - 1) >> 3; // later bytes to store, 0 to 4
    for (uint32_t k = 1; k <= later; ++k) {
        uint32_t i = fault == WriterDescending ? later + 1 - k : k;
        uint32_t byte = pending >> (32 - 8 * i) & 0xFF; // pending's i-th byte from the top
        if (fault == WriterLoadsLater && i == later)
            (void)start[i];
        if (fault == WriterStoresTwice && i == 1)
            start[i] = static_cast<uint8_t>(byte);
        start[i] = static_cast<uint8_t>(byte);
    }
    if (fault == WriterStartLast)
        *start = static_cast<uint8_t>(first);
    if (fault == WriterRewritesNext && width <= 8) {
        volatile uint8_t *next = start + (startBit + width + 7) / 8;
        uint32_t kept = *next;
        *next = static_cast<uint8_t>(kept);
    }
}
