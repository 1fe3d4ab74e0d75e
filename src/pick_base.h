// Branch-free choice of the base through which the reader and the writer
// reach a field's later bytes: the caller's buffer for a byte that the call
// must access, a scratch array of the call's own for one that it must not.
#ifndef QUILLET_PICK_BASE_H
#define QUILLET_PICK_BASE_H

#include <stdint.h>

// Returns true when the field's last bit lies in its byte k (1 to 4) or
// later, that is lastBit >= 8k, where lastBit is that bit counted from the
// start byte's first (0 to 38). Tested on bits, not compared, so that
// compilers keep the four choices below free of branches (comparisons of one
// number invite jump threading). For lastBit 0 to 38, lastBit >= 8k exactly
// when lastBit has one of bits 3 to 5 set (k = 1: 64 - 8k = 0x38), bit 4 or 5
// (k = 2: 0x30) or bit 5 (k = 4: 0x20); for k = 3, when lastBit + 8 (at most
// 46) has bit 5 set.
static inline bool reachesByte(uint32_t lastBit, uint32_t k)
{
    return k == 3 ? ((lastBit + 8) & 0x20) != 0 : (lastBit & (64 - 8 * k)) != 0;
}

// Returns `buffer` when `take` is true and `scratch` when it is false: the
// base through which a call reaches its byte k. Both are valid pointers, and
// the call forms base + k only on the one chosen.
template <class Byte>
static inline Byte *pickBase(bool take, Byte *buffer, Byte *scratch)
{
#if defined(__riscv) || defined(__powerpc__) || defined(__s390x__)
    // No conditional move in the base instruction sets of RISC-V and POWER
    // (and GCC branches here on IBM Z), so a comparison would become a
    // branch. Selected by a mask instead: 0 - take is all ones or all zeros,
    // and scratch ^ (buffer ^ scratch) is buffer.
    uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    uintptr_t s = reinterpret_cast<uintptr_t>(scratch);
    return reinterpret_cast<Byte *>(s ^ ((b ^ s) & (0 - static_cast<uintptr_t>(take))));
#else
    return take ? buffer : scratch; // a conditional move or select
#endif
}

#endif
