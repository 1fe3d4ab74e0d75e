// int2bits where no assembly is built: the portable body of
// quillet_inline.h, always inlined, so the export calls nothing.
#include "quillet.h"
#include "quillet_inline.h"

extern "C" QUILLET_API void QUILLET_CALL
int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    quillet_int2bits(buffer, bitOffset, bitCount, value);
}
