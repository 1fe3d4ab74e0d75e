// Branch-free byte addressing shared by the reader and the writer.
#ifndef QUILLET_CLAMP_INDEX_H
#define QUILLET_CLAMP_INDEX_H

#include <stdint.h>

// Returns k, or lastByte once k passes it: the index of the field's k-th byte,
// held to the field's covered bytes 0 to lastByte. Compiles to a cmov.
static inline uint32_t clampIndex(uint32_t k, uint32_t lastByte)
{
    return k < lastByte ? k : lastByte;
}

#endif
