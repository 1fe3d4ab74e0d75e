// int2bits: writes one MSB-first bit field.
//
// The field's first byte is read and ORed into; its later bytes are stored
// whole and never read, and only when at least one of the field's bits after
// the first byte is 1. A field of up to 32 bits covers at most 5 bytes.

#include "quillet.h"
#include "clamp_index.h"


extern "C" QUILLET_API void QUILLET_CALL
int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return; // touches no byte

    uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);

    // The field left-aligned: its first bit in bit 31, zeros after its last.
    uint32_t pending = value << (32 - width);
    start[0] = static_cast<uint8_t>(start[0] | pending >> (24 + startBit));
    pending <<= 8 - startBit; // drop the head just stored (1 to 8 bits)
    if (pending == 0)
        return; // the tail is all zeros: later bytes stay untouched

    // Later bytes 1 to lastByte (1 to 4) take pending's bytes from the top.
    // They are stored from byte 4 down, each at clampIndex(k) (for byte 4
    // that is lastByte itself, which is at most 4): a store meant for a byte
    // past lastByte lands on lastByte, which byte lastByte's own store then
    // overwrites, so without a branch on the width every covered byte ends
    // exact and no other byte is written.
    uint32_t lastByte = (startBit + width - 1) >> 3;
    start[lastByte] = static_cast<uint8_t>(pending);
    start[clampIndex(3, lastByte)] = static_cast<uint8_t>(pending >> 8);
    start[clampIndex(2, lastByte)] = static_cast<uint8_t>(pending >> 16);
    start[1] = static_cast<uint8_t>(pending >> 24);
}
