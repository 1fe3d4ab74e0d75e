// bits2int where no assembly is built: the portable body of
// quillet_inline.h, always inlined, so the export calls nothing.
#include "quillet.h"
#include "quillet_inline.h"

extern "C" QUILLET_API int32_t QUILLET_CALL
bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    return quillet_bits2int(buffer, bitOffset, bitCount);
}
