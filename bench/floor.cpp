// The call floor: functions with the library's signatures that do the least
// a call can do, one byte load (the writer: one byte OR). Built and called
// like the library, so the difference to it is the library's own work.
#include "quillet.h" // for QUILLET_CALL

#ifdef _WIN32
#  define FLOOR_API // exported by floor.def
#else
#  define FLOOR_API __attribute__((visibility("default")))
#endif

extern "C" FLOOR_API int32_t QUILLET_CALL
floor_bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t)
{
    return buffer[bitOffset >> 3];
}

extern "C" FLOOR_API void QUILLET_CALL
floor_int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t, uint32_t value)
{
    buffer[bitOffset >> 3] = static_cast<uint8_t>(buffer[bitOffset >> 3] | value);
}
