// A module whose two functions copy a byte through a local variable: built
// at -O0 for s390x, each holds an MVC, which storage_to_storage.cmake must
// refuse.
#include <stdint.h>

extern "C" int32_t bits2int(const uint8_t *buffer, uint32_t, int32_t)
{
    uint8_t byte = *buffer;
    return byte;
}

extern "C" void int2bits(uint8_t *buffer, uint32_t, int32_t, uint32_t)
{
    uint8_t byte = buffer[1];
    buffer[0] = byte;
}
