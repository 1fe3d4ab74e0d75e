// int2bits: writes one MSB-first bit field.
//
// The field's start byte is loaded once, ORed into and stored once. Only when
// one of the field's bits after the start byte is 1, each later byte the
// field covers is then stored once, whole and never loaded, in ascending order
// of index. Nothing else of the buffer is accessed, always one byte at a
// time, through a pointer to volatile, so no optimiser (LTO included) may
// repeat, merge, widen, drop or reorder the accesses. A field of up to 32
// bits covers at most 5 bytes: the writer always makes four stores for bytes
// 1 to 4 and sends those that the buffer must not see to a scratch array of
// its own, chosen without a branch on the width or on the tail.

#include "quillet.h"
#include "pick_base.h"

// Stores the low bitCount bits of value as the field at bitOffset by the
// rules above; does nothing unless 1 <= bitCount <= 32. Assumes that every
// byte the field covers is readable and writable.
extern "C" QUILLET_API void QUILLET_CALL
int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return; // touches no byte

    volatile uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);

    // The field left-aligned: its first bit in bit 31, zeros after its last.
    // The load of the start byte is sequenced before its store.
    uint32_t pending = value << (32 - width);
    start[0] = static_cast<uint8_t>(start[0] | pending >> (24 + startBit));
    pending <<= 8 - startBit; // drop the head just stored (1 to 8 bits)

    // The field's last bit, counted from the start byte's first (0 to 38),
    // or 0 when the tail (the bits now in pending) is all zeros, so that no
    // byte after the start byte reaches the buffer: 0 - (pending != 0) is
    // all ones or all zeros.
    uint32_t lastBit = (startBit + width - 1) & (0 - static_cast<uint32_t>(pending != 0));
    uint8_t scratch[5]; // the stores that the buffer must not see
    volatile uint8_t *spare = scratch;

    // Byte k takes pending's k-th byte from the top; the last stored byte
    // gets zeros after the field's last bit.
    pickBase(lastBit, 1, start, spare)[1] = static_cast<uint8_t>(pending >> 24);
    pickBase(lastBit, 2, start, spare)[2] = static_cast<uint8_t>(pending >> 16);
    pickBase(lastBit, 3, start, spare)[3] = static_cast<uint8_t>(pending >> 8);
    pickBase(lastBit, 4, start, spare)[4] = static_cast<uint8_t>(pending);
}
