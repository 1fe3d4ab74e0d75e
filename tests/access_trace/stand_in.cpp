// Stand-ins for the library in the trace test, loaded by the driver in its
// place, one per name in stand_ins.cmake. Built as "exact", both functions
// make exactly the accesses that include/quillet.h promises, through volatile
// pointers so that no optimiser changes them; the checker must pass them.
// Built under a fault's name, they make that one fault in how they touch the
// buffer, which the checker must flag. The results stay right in every build:
// only the accesses differ. Bytes pass through 32-bit locals: at -O0 GCC
// copies a byte between the buffer and a uint8_t local with s390x's MVC,
// whose accesses qemu's plugins do not see.

#include "quillet.h"

#include <stdint.h> // not <cstdint>: clang-cl builds the stand-in DLLs with no C++ library

namespace {

#define QUILLET_STRING(name) #name
#define QUILLET_NAME(name) QUILLET_STRING(name)

// True when this stand-in is the one named `name` (QUILLET_TRACE_FAULT).
consteval bool fault(const char *name)
{
    const char *own = QUILLET_NAME(QUILLET_TRACE_FAULT);
    while (*own != '\0' && *own == *name) {
        ++own;
        ++name;
    }
    return *own == *name;
}

// Two bytes in one load, for the reader_loads_wide faults; may_alias lets it read the
// bytes of the buffer (GCC and Clang). Made only at an even address, so that
// it is one aligned load on every target.
using Pair = uint16_t __attribute__((may_alias));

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
    if (fault("reader_loads_twice") || (fault("reader_loads_far_twice") && bitOffset >= 0x80000000))
        running &= *byte; // the same value, from a second load
    uintptr_t address = reinterpret_cast<uintptr_t>(byte);
    if (width >= head + 8 && ((fault("reader_loads_wide") && (address & 1) == 0) ||
                              (fault("reader_loads_wide_2_mod_4") && (address & 3) == 2)))
        (void)*reinterpret_cast<const volatile Pair *>(byte);
    if (width < head)
        return static_cast<int32_t>(running >> (head - width));
    // For a field wider than 32 bits, the byte that holds its last 32 bits' first.
    uint32_t kept = width > 32 ? (startBit + width - 32) / 8 : 0;
    uint32_t remaining = width - head;
    for (uint32_t i = 1; remaining >= 8; remaining -= 8, ++i) {
        running = running << 8 | uint32_t{byte[i]};
        if (fault("reader_loads_kept_twice") && i == kept && width > 40 && width % 8 != 0)
            (void)byte[i];
    }
    if (remaining > 0)
        running = running << remaining | uint32_t{byte[(width - head) / 8 + 1]} >> (8 - remaining);
    return static_cast<int32_t>(running);
}

// The writer's accesses as include/quillet.h gives them, a byte at a time.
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
    if ((fault("writer_loads_mixed_twice") && old != 0x00 && old != 0xFF) ||
        (fault("writer_loads_odd_twice") && (reinterpret_cast<uintptr_t>(start) & 1) != 0))
        old = *start; // the same value, from a second load
    uint32_t first = old | pending >> (24 + startBit);
    if (!fault("writer_start_last"))
        *start = static_cast<uint8_t>(first);
    pending <<= 8 - startBit;
    uint32_t later = pending == 0 ? 0 : (startBit + width - 1) >> 3; // later bytes to store, 0 to 4
    for (uint32_t k = 1; k <= later; ++k) {
        uint32_t i = fault("writer_descending") ? later + 1 - k : k;
        uint32_t byte = pending >> (32 - 8 * i) & 0xFF; // pending's i-th byte from the top
        if (fault("writer_loads_later") && i == later)
            (void)start[i];
        if (fault("writer_stores_twice") && i == 1)
            start[i] = static_cast<uint8_t>(byte);
        start[i] = static_cast<uint8_t>(byte);
    }
    if (fault("writer_start_last"))
        *start = static_cast<uint8_t>(first);
    if (fault("writer_rewrites_next") && width <= 8) {
        volatile uint8_t *next = start + (startBit + width + 7) / 8;
        uint32_t kept = *next;
        *next = static_cast<uint8_t>(kept);
    }
}
