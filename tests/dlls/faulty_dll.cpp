// A stand-in for quillet.dll that the Linux hosts of the DLLs must fail,
// built as a DLL with the library's export table by each Windows build
// tree's toolchain (MinGW-w64 or clang-cl): every result right, but int2bits
// also clears the byte after the field whenever it stores the field's later
// bytes. The guarded buffer sees that store, and the exhaustive check the
// cleared byte.
#include "quillet.h"

// The field's bits, first to last, shifted into a 32-bit value a byte at a
// time; the bits above 32 fall off the top.
extern "C" int32_t QUILLET_CALL bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    if (bitCount <= 0)
        return 0;
    const uint8_t *byte = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7, head = 8 - startBit;
    uint32_t width = static_cast<uint32_t>(bitCount);
    uint32_t running = *byte & (0xFFu >> startBit);
    if (width < head)
        return static_cast<int32_t>(running >> (head - width));
    uint32_t remaining = width - head;
    for (; remaining >= 8; remaining -= 8)
        running = running << 8 | uint32_t{*++byte};
    if (remaining > 0)
        running = running << remaining | uint32_t{*++byte} >> (8 - remaining);
    return static_cast<int32_t>(running);
}

// int2bits by the rules of include/quillet.h, then (the fault) a 0 stored
// after the later bytes whenever it stores them.
extern "C" void QUILLET_CALL int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    if (bitCount < 1 || bitCount > 32)
        return;
    uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = static_cast<uint32_t>(bitCount);
    uint32_t pending = value << (32 - width); // first bit in bit 31
    *start = static_cast<uint8_t>(*start | pending >> (24 + startBit));
    pending <<= 8 - startBit;
    if (pending == 0)
        return;
    uint32_t later = (startBit + width - 1) >> 3; // later bytes to store, 1 to 4
    for (uint32_t i = 1; i <= later; ++i)
        start[i] = static_cast<uint8_t>(pending >> (32 - 8 * i));
    start[later + 1] = 0;
}
