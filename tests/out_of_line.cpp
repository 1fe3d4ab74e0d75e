// A library whose export calls a helper of its own, left out of line: the
// fixture that shows check_exports.py finding such a call.
#include "quillet.h"

[[gnu::noinline]] static int32_t helper(const uint8_t *buffer)
{
    return buffer[0];
}

extern "C" QUILLET_API int32_t QUILLET_CALL bits2int(const uint8_t *buffer, uint32_t, int32_t)
{
    return helper(buffer);
}

extern "C" QUILLET_API void QUILLET_CALL int2bits(uint8_t *, uint32_t, int32_t, uint32_t) {}
