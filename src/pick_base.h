// Branch-free choice of the base through which the reader and the writer
// reach a field's later bytes: the caller's buffer for a byte that the call
// must access, a scratch array of the call's own for one that it must not.
#ifndef QUILLET_PICK_BASE_H
#define QUILLET_PICK_BASE_H

#include <stdint.h>

// Returns `buffer` when lastBit >= 8k and `scratch` otherwise: the base from
// which a call reaches its byte k (1 to 4). lastBit (0 to 38) is the last bit
// that the call must reach, counted from the start byte's first, so byte k is
// to be accessed exactly when that bit lies in it or after it. Both are
// valid pointers, and the call forms base + k only on the one returned.
template <class Byte>
static inline Byte *pickBase(uint32_t lastBit, uint32_t k, Byte *buffer, Byte *scratch)
{
#if defined(__riscv) || defined(__powerpc__) || defined(__s390x__)
    // No conditional move in the base instruction sets of RISC-V and POWER,
    // and GCC branches here on IBM Z, so the choice is made by a mask:
    // 8k - 1 - lastBit is negative exactly when lastBit >= 8k, so shifting
    // it right arithmetically by all but one of its bits gives all ones then
    // and zeros otherwise, and scratch ^ (buffer ^ scratch) is buffer.
    intptr_t below = static_cast<intptr_t>(8 * k - 1) - static_cast<intptr_t>(lastBit);
    uintptr_t mask = static_cast<uintptr_t>(below >> (sizeof(intptr_t) * 8 - 1));
    uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    uintptr_t s = reinterpret_cast<uintptr_t>(scratch);
    return reinterpret_cast<Byte *>(s ^ ((b ^ s) & mask));
#else
    // A conditional move or select. Tested on bits rather than compared, so
    // that compilers keep the four choices free of branches (comparisons of
    // one number invite jump threading): for lastBit 0 to 38, lastBit >= 8k
    // exactly when lastBit has one of bits 3 to 5 set (k = 1: 64 - 8k =
    // 0x38), bit 4 or 5 (k = 2: 0x30) or bit 5 (k = 4: 0x20); for k = 3, when
    // lastBit + 8 (at most 46) has bit 5 set.
    bool reaches = k == 3 ? ((lastBit + 8) & 0x20) != 0 : (lastBit & (64 - 8 * k)) != 0;
    return reaches ? buffer : scratch;
#endif
}

#endif
