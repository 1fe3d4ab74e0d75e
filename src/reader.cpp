// bits2int: reads one MSB-first bit field.
//
// Each byte the field covers is loaded once, one byte at a time, in
// ascending order of index, and no other byte of the buffer is loaded. The
// loads go through a pointer to volatile, so no optimiser (LTO included)
// may repeat, merge, widen, drop or reorder them. A field of up to 32 bits
// covers at most 5 bytes: the start byte, then four loads for bytes 1 to 4,
// which a shorter field makes from scratch bytes of its own instead,
// chosen without a branch, so that random widths cost no mispredicted
// branch.

#include "quillet.h"
#include "pick_base.h"

// Returns the field of `width` bits (1 to 32) whose first bit is place
// startBit of byte0, right-aligned, given the field's bytes 0 to 4 (bytes
// after its last bit may hold anything). Shifting the four bytes left drops
// the start byte's places before the field, and byte 4's top startBit bits
// fill in below (none for a start bit of 0): the 32 bits from the field's
// first bit on, of which the field is the top `width`.
static inline int32_t alignField(uint32_t byte0, uint32_t byte1, uint32_t byte2,
                                 uint32_t byte3, uint32_t byte4, uint32_t startBit,
                                 uint32_t width)
{
    uint32_t word = byte0 << 24 | byte1 << 16 | byte2 << 8 | byte3;
    uint32_t aligned = word << startBit | byte4 >> (8 - startBit);
    return static_cast<int32_t>(aligned >> (32 - width));
}

// Returns the field of bitCount bits at bitOffset, right-aligned: its last
// 32 bits for a width above 32, and 0, loading nothing, for a width of 0 or
// less. Assumes that every byte the field covers is readable.
extern "C" QUILLET_API int32_t QUILLET_CALL
bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    if (bitCount <= 0)
        return 0; // reads no byte

    const volatile uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);
    // Takes the loads of bytes that the field does not cover; zeroed, so
    // that those loads read defined bytes. One 8-byte word rather than an
    // array, which some compilers zero by calling memset when they do not
    // optimise.
    uint64_t scratch = 0;
    const volatile uint8_t *spare = reinterpret_cast<const uint8_t *>(&scratch);

    if (width > 32) {
        // Only the last 32 bits reach the result, yet every covered byte is
        // read: the bytes before the one that holds the first of those bits
        // are loaded here, in order, and dropped. startBit + width - 32 is
        // at most 7 + 2^31 - 1 - 32, so nothing overflows. From there the
        // last 32 bits cover bytes 0 to 3, and byte 4 unless they start at
        // a byte's first bit (their last bit is startBit + 31). This path
        // ends here, apart from the one for shorter fields, which thus stays
        // free of branches.
        uint32_t dropped = startBit + width - 32;
        const volatile uint8_t *last = start + (dropped >> 3);
        const volatile uint8_t *byte = start;
        for (; last - byte >= 4; byte += 4) { // four at a time, still in order
            (void)byte[0];
            (void)byte[1];
            (void)byte[2];
            (void)byte[3];
        }
        for (; byte < last; ++byte)
            (void)*byte;
        startBit = dropped & 7;
        uint32_t byte0 = last[0];
        uint32_t byte1 = last[1];
        uint32_t byte2 = last[2];
        uint32_t byte3 = last[3];
        uint32_t byte4 = pickBase(startBit + 31, 4, last, spare)[4];
        return alignField(byte0, byte1, byte2, byte3, byte4, startBit, 32);
    }

    // One statement per load keeps them in ascending order (the operands of
    // | are unsequenced). A scratch byte stands for a byte after the
    // field's last bit, so its value never reaches the result.
    uint32_t lastBit = startBit + width - 1; // counted from the start byte's first: 0 to 38
    uint32_t byte0 = start[0];
    uint32_t byte1 = pickBase(lastBit, 1, start, spare)[1];
    uint32_t byte2 = pickBase(lastBit, 2, start, spare)[2];
    uint32_t byte3 = pickBase(lastBit, 3, start, spare)[3];
    uint32_t byte4 = pickBase(lastBit, 4, start, spare)[4];
    return alignField(byte0, byte1, byte2, byte3, byte4, startBit, width);
}
