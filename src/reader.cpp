// bits2int: reads one MSB-first bit field.
//
// A field of up to 32 bits covers at most 5 bytes (start bit 7 + 32 bits =
// 39 bits). They are gathered into a 40-bit window without a branch on the
// width: byte k is loaded from index min(k, lastByte), so a field shorter than
// 5 bytes loads its last byte again instead of a byte it does not cover, and
// those repeats land below the field's last bit where the final shift drops
// them. Random widths thus cost no mispredicted branch.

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

    uint32_t lastByte = (startBit + width - 1) >> 3; // 0 to 4
    uint64_t window = static_cast<uint64_t>(start[0]) << 32
                    | static_cast<uint64_t>(start[clampIndex(1, lastByte)]) << 24
                    | static_cast<uint64_t>(start[clampIndex(2, lastByte)]) << 16
                    | static_cast<uint64_t>(start[clampIndex(3, lastByte)]) << 8
                    | static_cast<uint64_t>(start[clampIndex(4, lastByte)]);

    // The field's last bit sits at window bit 40 - startBit - width (1 to 39);
    // the mask then clears the start byte's places before the field.
    uint32_t field = static_cast<uint32_t>(window >> (40 - startBit - width));
    return static_cast<int32_t>(field & (0xFFFFFFFFu >> (32 - width)));
}
