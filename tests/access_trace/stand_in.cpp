// Stand-ins for the library in the trace test, loaded by the driver in its
// place. With QUILLET_TRACE_FAULT 0 both functions make exactly the accesses
// that the library promises, through volatile pointers so that no optimiser
// changes them; the checker must pass them. Each other value builds them with
// one fault in how they touch the buffer, which the checker must flag. The
// results stay right in every build: only the accesses differ.

#include "quillet.h"

namespace {

enum Fault {
    None,
    ReaderLoadsTwice,      // bits2int loads the start byte twice
    WriterStoresTwice,     // int2bits stores the first later byte twice
    WriterDescending,      // int2bits stores the later bytes last to first
    WriterLoadsLater,      // int2bits loads the last covered byte before storing it
    WriterStartLast,       // int2bits stores the start byte after the later bytes
    ReaderLoadsWide,       // bits2int also loads its first two bytes in one 2-byte load
};

// Two bytes in one load, for ReaderLoadsWide; may_alias lets it read the
// bytes of the buffer (GCC and Clang). The driver's start bytes are 2-byte
// aligned, so that it is one load on every target.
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
    if (fault == ReaderLoadsTwice)
        running &= *byte; // the same value, from a second load
    if (fault == ReaderLoadsWide && width >= head + 8)
        (void)*reinterpret_cast<const volatile Pair *>(byte);
    if (width < head)
        return static_cast<int32_t>(running >> (head - width));
    uint32_t remaining = width - head;
    for (; remaining >= 8; remaining -= 8)
        running = running << 8 | uint32_t{*++byte};
    if (remaining > 0)
        running = running << remaining | uint32_t{*++byte} >> (8 - remaining);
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
    uint8_t first = static_cast<uint8_t>(*start | pending >> (24 + startBit));
    if (fault != WriterStartLast)
        *start = first;
    pending <<= 8 - startBit;
    uint32_t later = pending == 0 ? 0 : (startBit + width - 1) >> 3; // later bytes to store, 0 to 4
    for (uint32_t k = 1; k <= later; ++k) {
        uint32_t i = fault == WriterDescending ? later + 1 - k : k;
        uint8_t byte = static_cast<uint8_t>(pending >> (32 - 8 * i)); // pending's i-th byte from the top
        if (fault == WriterLoadsLater && i == later)
            (void)start[i];
        if (fault == WriterStoresTwice && i == 1)
            start[i] = byte;
        start[i] = byte;
    }
    if (fault == WriterStartLast)
        *start = first;
}
