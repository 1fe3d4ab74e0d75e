// A program that links the static archive, built with link-time
// optimisation and without (tests/static/CMakeLists.txt). readField and
// writeField each make one call of a fixed width; with LTO it is inlined,
// which check_inlined.py reads in the disassembly. Exits 0 when the field
// is written and read back as the library defines it.
#include "quillet.h"

#include <cstdio>

extern "C" __attribute__((noinline)) int32_t readField(const uint8_t *buffer, uint32_t bitOffset)
{
    return bits2int(buffer, bitOffset, 13);
}

extern "C" __attribute__((noinline)) void writeField(uint8_t *buffer, uint32_t bitOffset, uint32_t value)
{
    int2bits(buffer, bitOffset, 13, value);
}

int main()
{
    // Not constants, so that the compiler cannot specialise the two
    // functions for them.
    volatile uint32_t bitOffset = 5;
    volatile uint32_t value = 0x1ABC;
    uint8_t bytes[4] = {0, 0, 0, 0xFF};
    writeField(bytes, bitOffset, value);
    // 0x1ABC in bits 5 to 17: 110 | 10101111 | 00, byte 2 stored whole.
    bool ok = bytes[0] == 0x06 && bytes[1] == 0xAF && bytes[2] == 0x00 && bytes[3] == 0xFF &&
              readField(bytes, bitOffset) == 0x1ABC;
    std::printf("caller: %02X %02X %02X %02X %s\n", bytes[0], bytes[1], bytes[2], bytes[3],
                ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
