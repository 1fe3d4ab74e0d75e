// Branch-free byte addressing shared by the reader and the writer.
#ifndef QUILLET_CLAMP_INDEX_H
#define QUILLET_CLAMP_INDEX_H

#include <stdint.h>

// Returns k, or lastByte once k passes it: the index of the field's k-th
// byte, held to the field's covered bytes 0 to lastByte (at most 4).
static inline uint32_t clampIndex(uint32_t k, uint32_t lastByte)
{
#if defined(__riscv) || defined(__powerpc__)
    // No conditional move in these base instruction sets, so a comparison
    // would become a branch. Counted down instead: for lastByte <= 4,
    // (lastByte + 3 - j) >> 2 is 1 exactly when lastByte > j, and one comes
    // off lastByte for each j from k to 3 that it passes.
    uint32_t index = lastByte;
    for (uint32_t j = k; j < 4; ++j)
        index -= (lastByte + 3 - j) >> 2;
    return index;
#else
    return k < lastByte ? k : lastByte; // a conditional move or select
#endif
}

#endif
