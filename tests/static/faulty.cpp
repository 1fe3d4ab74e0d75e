// A library that the archive check must refuse: the two functions, a third
// global function, and a call to the C library (an undefined symbol).
#include "quillet.h"

#include <cstddef>
#include <cstring>

extern "C" int32_t QUILLET_CALL bits2int(const uint8_t *buffer, uint32_t, int32_t)
{
    return buffer[0];
}

extern "C" void QUILLET_CALL int2bits(uint8_t *buffer, uint32_t, int32_t bitCount, uint32_t value)
{
    std::memset(buffer, static_cast<int>(value), static_cast<std::size_t>(bitCount));
}

extern "C" int quilletHelper()
{
    return 1;
}
