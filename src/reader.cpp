// bits2int: reads one MSB-first bit field.
//
// A field of up to 32 bits covers at most 5 bytes (start bit 7 + 32 bits =
// 39 bits). They are gathered without a branch on the width: byte k is loaded
// from index min(k, lastByte), so a field shorter than 5 bytes loads its last
// byte again instead of a byte it does not cover, and those repeats land
// after the field's last bit, where the final shift drops them. Random widths
// thus cost no mispredicted branch, and all arithmetic stays in 32 bits.

#include "quillet.h"
#include "clamp_index.h"


extern "C" QUILLET_API int32_t QUILLET_CALL
bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    if (bitCount <= 0)
        return 0; // reads no byte

    const uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);

    if (width > 32) {
        // Only the last 32 bits reach the result, yet every covered byte is
        // read: the bytes before those bits are loaded and discarded here.
        // startBit + width - 32 <= 7 + 2^31 - 1 - 32, so nothing overflows.
        uint32_t dropped = startBit + width - 32;
        const uint8_t *lastWord = start + (dropped >> 3);
        for (const volatile uint8_t *byte = start; byte < lastWord; ++byte)
            (void)*byte;
        start = lastWord;
        startBit = dropped & 7;
        width = 32;
    }

    // The first four bytes, then the fifth; bytes past lastByte load lastByte
    // again, and those repeats lie past the field's last bit.
    uint32_t lastByte = (startBit + width - 1) >> 3; // 0 to 4
    uint32_t word = uint32_t{start[0]} << 24
                  | uint32_t{start[clampIndex(1, lastByte)]} << 16
                  | uint32_t{start[clampIndex(2, lastByte)]} << 8
                  | uint32_t{start[clampIndex(3, lastByte)]};
    uint32_t fifth = start[lastByte];

    // The 32 bits from the field's first bit on: shifting word left drops the
    // start byte's places before the field, and the fifth byte's top startBit
    // bits fill in below (none for a start bit of 0). The field is the top
    // `width` of them.
    uint32_t aligned = word << startBit | fifth >> (8 - startBit);
    return static_cast<int32_t>(aligned >> (32 - width));
}
