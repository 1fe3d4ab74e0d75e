// The loop that people write by hand: one bit at a time, every bit of the
// field set or cleared in place.
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int32_t
loop_bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    uint32_t value = 0;
    uint64_t position = bitOffset;
    for (int32_t i = 0; i < bitCount; ++i, ++position)
        value = value << 1 | (buffer[position >> 3] >> (7 - (position & 7)) & 1u);
    return static_cast<int32_t>(value);
}

extern "C" __attribute__((visibility("default"))) void
loop_int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    uint64_t position = bitOffset;
    for (int32_t i = bitCount - 1; i >= 0; --i, ++position) {
        auto mask = static_cast<uint8_t>(0x80u >> (position & 7));
        uint8_t &byte = buffer[position >> 3];
        byte = static_cast<uint8_t>(value >> i & 1 ? byte | mask : byte & ~mask);
    }
}
