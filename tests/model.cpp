/*
 * Computes field reads and writes one bit position at a time, along with the bytes each may touch.
 * Position 0 is the top bit of the first byte, and a field's first position takes its highest bit.
 * The write and its byte range both ask tailHoldsOne whether the bytes after the start byte are
 * touched, so the two agree.
 */
#include "model.h"

namespace model {

static int bitAt(const std::vector<uint8_t> &bytes, uint64_t position)
{
    return bytes[static_cast<size_t>(position / 8)] >> (7 - position % 8) & 1;
}

static void setBit(std::vector<uint8_t> &bytes, uint64_t position, int bit)
{
    auto mask = static_cast<uint8_t>(0x80u >> (position % 8));
    uint8_t &byte = bytes[static_cast<size_t>(position / 8)];
    byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask);
}

// Bit i of the field (i = 0 is its first position) taken from the value.
static int valueBit(uint32_t value, int32_t bitCount, int32_t i)
{
    // The width must be 1 to 32 to keep the shift below 32; write and writable refuse others
    // before getting here.
    return value >> (bitCount - 1 - i) & 1;
}

int32_t read(const std::vector<uint8_t> &bytes, uint64_t bitOffset, int32_t bitCount)
{
    uint32_t result = 0;
    for (int32_t i = 0; i < bitCount; ++i)
        result = result << 1 | static_cast<uint32_t>(bitAt(bytes, bitOffset + static_cast<uint64_t>(i)));
    return static_cast<int32_t>(result);
}

ByteRange readable(uint64_t bitOffset, int32_t bitCount)
{
    if (bitCount <= 0)
        return none;
    // The last position is offset + width - 1: offset 5, width 12 ends at 16, so bytes 0 to 2.
    return span(static_cast<size_t>(bitOffset / 8),
                static_cast<size_t>((bitOffset + static_cast<uint64_t>(bitCount) - 1) / 8));
}

static int32_t headWidth(uint64_t bitOffset)
{
    return static_cast<int32_t>(8 - bitOffset % 8);
}

static bool tailHoldsOne(uint64_t bitOffset, int32_t bitCount, uint32_t value)
{
    // A field that ends within its start byte has no tail, so the loop never runs.
    for (int32_t i = headWidth(bitOffset); i < bitCount; ++i)
        if (valueBit(value, bitCount, i))
            return true;
    return false;
}

void write(std::vector<uint8_t> &bytes, uint64_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return;
    int32_t head = headWidth(bitOffset);
    bool storeTail = tailHoldsOne(bitOffset, bitCount, value);
    for (int32_t i = 0; i < bitCount; ++i) {
        uint64_t position = bitOffset + static_cast<uint64_t>(i);
        int bit = valueBit(value, bitCount, i);
        if (i < head)
            setBit(bytes, position, bitAt(bytes, position) | bit);
        else if (storeTail)
            setBit(bytes, position, bit);
    }
    // Offset 5, width 12 ends before position 17, so 17 to 23 are cleared; a field ending on a
    // byte boundary clears nothing.
    if (storeTail)
        for (uint64_t position = bitOffset + static_cast<uint64_t>(bitCount); position % 8 != 0; ++position)
            setBit(bytes, position, 0);
}

ByteRange writable(uint64_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return none;
    // Offset 5, width 12, value 0xA00 puts 101 in the start byte and only zeros after it, so byte
    // 0 alone.
    if (!tailHoldsOne(bitOffset, bitCount, value))
        return only(static_cast<size_t>(bitOffset / 8));
    return readable(bitOffset, bitCount);
}

} // namespace model
