/*
 * quillet_inline.h: bits2int and int2bits compiled into the caller, as
 * quillet_bits2int and quillet_int2bits. Header-only, C99 and C++11 or
 * later; it needs no library and may be included beside quillet.h.
 *
 * Each function gives exactly the results and makes exactly the byte
 * accesses of the function of quillet.h whose name it carries, for every
 * argument: quillet.h states that contract, and it holds here at every
 * optimisation level, with constant or run-time arguments, inlined into any
 * loop. Every access goes through a pointer to volatile, one byte at a time,
 * so no compiler may repeat, merge, widen, drop or reorder one.
 *
 * With a start bit and width that the compiler knows (bitOffset % 8 and
 * bitCount constant, as in a fixed layout), a call compiles to the loads or
 * stores of its field's bytes and the shifts between them. Otherwise it
 * makes four accesses past the start byte whatever the width, sending those
 * that the buffer must not see to scratch bytes of its own, chosen without a
 * branch, so that varying widths cost no mispredicted branch. The library's
 * own portable build compiles this same code.
 */
#ifndef QUILLET_INLINE_H
#define QUILLET_INLINE_H

#include <stddef.h>
#include <stdint.h>

/* Always inlined, also without optimisation; whether an argument is a
 * constant the compiler knows (never, for compilers that cannot say). */
#if defined(__GNUC__) || defined(__clang__)
#  define QUILLET_INLINE_ static inline __attribute__((always_inline))
#  define QUILLET_KNOWN_(x) __builtin_constant_p(x)
#elif defined(_MSC_VER)
#  define QUILLET_INLINE_ static __forceinline
#  define QUILLET_KNOWN_(x) 0
#else
#  define QUILLET_INLINE_ static inline
#  define QUILLET_KNOWN_(x) 0
#endif

/* A test that is rarely true: its branch is laid out of the common path,
 * which GCC would otherwise merge with it (fields wider than 32 bits). */
#if defined(__GNUC__) || defined(__clang__)
#  define QUILLET_RARELY_(x) __builtin_expect((x) != 0, 0)
#else
#  define QUILLET_RARELY_(x) (x)
#endif

/* Unrolls the loop that follows over a field's bytes, which GCC at -O2
 * would otherwise keep as a loop even when it knows the count. */
#if defined(__GNUC__) || defined(__clang__)
#  define QUILLET_UNROLL_ _Pragma("GCC unroll 4")
#else
#  define QUILLET_UNROLL_
#endif

/* Conversions that read as C and as C++ with -Wold-style-cast. */
#ifdef __cplusplus
#  define QUILLET_CAST_(type, value) static_cast<type>(value)
#  define QUILLET_PUN_(type, value) reinterpret_cast<type>(value)
#else
#  define QUILLET_CAST_(type, value) ((type)(value))
#  define QUILLET_PUN_(type, value) ((type)(value))
#endif

/* Whether a field that ends at `end` (1 to 40: its last bit is end - 1,
 * counted from the start byte's first) covers byte k (1 to 4), that is,
 * end > 8k. GCC turns comparisons of one number into branches by jump
 * threading, so for it the test is on bits: for lastBit = end - 1 (0 to
 * 39), lastBit >= 8k exactly when lastBit has one of bits 3 to 5 set
 * (k = 1: 64 - 8k = 0x38), bit 4 or 5 (k = 2: 0x30) or bit 5 (k = 4: 0x20),
 * and for k = 3 when lastBit + 8 has bit 5 set. Clang keeps comparisons
 * free of branches and makes faster code of them. */
QUILLET_INLINE_ int quillet_covers_(uint32_t end, uint32_t k)
{
#if defined(__clang__)
    return end > 8 * k;
#else
    uint32_t lastBit = end - 1;
    return k == 3 ? ((lastBit + 8) & 0x20) != 0 : (lastBit & (64 - 8 * k)) != 0;
#endif
}

/* Returns `base` if `keep` is 1 and `scratch` if it is 0, without a
 * branch: the address through which a call reaches its next byte, the
 * caller's buffer while the field covers it, and scratch bytes of the
 * call's own from the first byte that it must not access on. */
QUILLET_INLINE_ uintptr_t quillet_keep_(int keep, uintptr_t base, uintptr_t scratch)
{
#if defined(__riscv) || defined(__powerpc__) || defined(__s390x__)
    /* No conditional move in the base instruction sets of RISC-V and POWER,
     * and GCC branches on IBM Z, so the choice is made by a mask of all
     * ones or all zeros: scratch ^ (base ^ scratch) is base. */
    uintptr_t mask = 0 - QUILLET_CAST_(uintptr_t, keep);
    return scratch ^ ((base ^ scratch) & mask);
#else
    return keep ? base : scratch; /* a conditional move or select */
#endif
}

/* The byte at `base` + k, where base is an address that quillet_keep_
 * returned. */
#define QUILLET_AT_(type, base, k) (QUILLET_PUN_(type, base)[k])

/* Returns the field of bitCount bits at bitOffset, right-aligned: its last
 * 32 bits for a width above 32, and 0, loading nothing, for a width of 0 or
 * less. Assumes that every byte the field covers is readable. */
QUILLET_INLINE_ int32_t quillet_bits2int(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    const volatile uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = QUILLET_CAST_(uint32_t, bitCount);
    uint32_t value;
    /* Read-only zero bytes, loaded in place of bytes after the field: no
     * store to prepare them, in the library or in a caller's loop. */
    static const uint64_t zeros = 0;
    uintptr_t spare = QUILLET_PUN_(uintptr_t, &zeros);
    uintptr_t base = QUILLET_PUN_(uintptr_t, start);
    uint32_t end;

    if (bitCount <= 0)
        return 0; /* reads no byte */

    if (QUILLET_KNOWN_(startBit) && QUILLET_KNOWN_(bitCount)) {
        /* Byte by byte, as the field runs: with the shape known, the tests
         * below fold away and only the field's loads remain. `rest` counts
         * the field's bits after the start byte, negative when it ends
         * inside it. */
        int32_t rest = bitCount - QUILLET_CAST_(int32_t, 8 - startBit);
        value = start[0] & (0xFFu >> startBit);
        if (rest < 0)
            return QUILLET_CAST_(int32_t, value >> -rest);
        QUILLET_UNROLL_
        for (; rest >= 8; rest -= 8)
            value = value << 8 | *++start; /* bits past 32 fall off the top */
        if (rest > 0)
            value = value << rest | QUILLET_CAST_(uint32_t, *++start >> (8 - rest));
        return QUILLET_CAST_(int32_t, value);
    }

    if (QUILLET_RARELY_(width > 32)) {
        /* Only the last 32 bits reach the result, yet every covered byte is
         * read: the bytes before the one that holds the first of those bits
         * are loaded here, in order, and dropped. startBit + width - 32 is
         * at most 7 + 2^31 - 1 - 32, so nothing overflows. From there the
         * last 32 bits cover bytes 0 to 3, and byte 4 unless they start at
         * a byte's first bit. */
        uint32_t dropped = startBit + width - 32;
        const volatile uint8_t *first = start + (dropped >> 3); /* first byte of the last 32 bits */
        for (; first - start >= 4; start += 4) { /* four at a time, still in order */
            (void)start[0];
            (void)start[1];
            (void)start[2];
            (void)start[3];
        }
        for (; start < first; ++start)
            (void)*start;
        startBit = dropped & 7;
        width = 32;
        base = QUILLET_PUN_(uintptr_t, start);
    }

    /* One statement per load keeps them in ascending order (the operands of
     * | are unsequenced). Once the field has ended (end <= 8k), `base` is
     * the scratch bytes for byte k and every later one, so their values
     * never reach the result. */
    end = startBit + width; /* the field's end, counted from the start byte's first bit: 1 to 39 */
    {
        uint32_t byte0 = start[0], byte1, byte2, byte3, byte4, word;
        base = quillet_keep_(quillet_covers_(end, 1), base, spare);
        byte1 = QUILLET_AT_(const volatile uint8_t *, base, 1);
        base = quillet_keep_(quillet_covers_(end, 2), base, spare);
        byte2 = QUILLET_AT_(const volatile uint8_t *, base, 2);
        base = quillet_keep_(quillet_covers_(end, 3), base, spare);
        byte3 = QUILLET_AT_(const volatile uint8_t *, base, 3);
        base = quillet_keep_(quillet_covers_(end, 4), base, spare);
        byte4 = QUILLET_AT_(const volatile uint8_t *, base, 4);
        /* The 32 bits from the field's first bit on: shifting the four bytes
         * left drops the start byte's places before the field, and byte 4's
         * top startBit bits fill in below (none for a start bit of 0). The
         * field is their top `width`. */
        word = byte0 << 24 | byte1 << 16 | byte2 << 8 | byte3;
        value = word << startBit | byte4 >> (8 - startBit);
        return QUILLET_CAST_(int32_t, value >> (32 - width));
    }
}

/* The low `width` bits of value (width 1 to 32), moved to start at bit
 * 63 - startBit (startBit 0 to 7), zeros before and after them: bits 63 to
 * 24 are the field's start byte and the four after it. */
QUILLET_INLINE_ uint64_t quillet_place_(uint32_t value, uint32_t width, uint32_t startBit)
{
    return QUILLET_CAST_(uint64_t, value) << (64 - width) >> startBit;
}

/* Stores the low bitCount bits of value as the field at bitOffset by the
 * rules of quillet.h; does nothing unless 1 <= bitCount <= 32. Assumes that
 * every byte the field covers is readable and writable. */
QUILLET_INLINE_ void quillet_int2bits(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    volatile uint8_t *start = buffer + (bitOffset >> 3);
    uint32_t startBit = bitOffset & 7;
    uint32_t width = QUILLET_CAST_(uint32_t, bitCount);
    uint32_t head;    /* the field's bits in the start byte, in place */
    uint32_t pending; /* the field's bits after them, the first in bit 31 */
    uint32_t end;
    /* Takes the stores that the buffer must not see. 16 bytes, a frame
     * that compilers free by adding to the stack pointer: for 8, clang-cl
     * pops the slot just stored to, which waits on those stores. */
    uint8_t scratch[16];
    uintptr_t spare = QUILLET_PUN_(uintptr_t, scratch);
    uintptr_t base = QUILLET_PUN_(uintptr_t, start);

    if (bitCount < 1 || bitCount > 32)
        return; /* touches no byte */

    if (QUILLET_KNOWN_(startBit) && QUILLET_KNOWN_(bitCount)) {
        /* With the shape known, the shifts are constants and the loop
         * unrolls to the field's later bytes; only the test of the tail
         * stays, and with Clang it picks their address. `rest` counts the
         * tail's bits still to store. The start byte's load is sequenced
         * before its store. */
        uint64_t bits = quillet_place_(value, width, startBit);
        int32_t rest = bitCount - QUILLET_CAST_(int32_t, 8 - startBit);
        int k;
        start[0] = QUILLET_CAST_(uint8_t, start[0] | bits >> 56);
#if defined(__clang__)
        /* Without a branch: Clang's branches over these stores, one per
         * field of a fixed layout, ran a loop 5 to 8 times slower in some
         * of its places in memory (AMD Zen 5); GCC's did not. */
        base = quillet_keep_(bits << 8 != 0, base, spare);
#else
        if (bits << 8 == 0)
            return;
#endif
        QUILLET_UNROLL_
        for (k = 1; rest > 0; rest -= 8, ++k) {
            bits <<= 8;
            QUILLET_AT_(volatile uint8_t *, base, k) = QUILLET_CAST_(uint8_t, bits >> 56);
        }
        return;
    }

    /* The field's bits in the start byte, and after them left-aligned.
     * With 64-bit registers one shift each way places the whole field;
     * 32 bits cannot hold one that starts late in its byte, and take three
     * shifts. */
#if UINTPTR_MAX > 0xFFFFFFFFu
    {
        uint64_t bits = quillet_place_(value, width, startBit);
        head = QUILLET_CAST_(uint32_t, bits >> 56);
        pending = QUILLET_CAST_(uint32_t, bits >> 24);
    }
#else
    pending = value << (32 - width);
    head = pending >> (24 + startBit);
    pending <<= 8 - startBit;
#endif
    start[0] = QUILLET_CAST_(uint8_t, start[0] | head);

    /* A tail of zeros sends every byte after the start byte to the scratch
     * bytes; so does the field's end (end <= 8k) for byte k and every later
     * one (a tail that holds a 1 covers byte 1). Byte k takes pending's k-th
     * byte from the top; the last stored byte gets zeros after the field's
     * last bit. */
    end = startBit + width; /* the field's end, counted from the start byte's first bit: 1 to 40 */
    base = quillet_keep_(pending != 0, base, spare);
    QUILLET_AT_(volatile uint8_t *, base, 1) = QUILLET_CAST_(uint8_t, pending >> 24);
    base = quillet_keep_(quillet_covers_(end, 2), base, spare);
    QUILLET_AT_(volatile uint8_t *, base, 2) = QUILLET_CAST_(uint8_t, pending >> 16);
    base = quillet_keep_(quillet_covers_(end, 3), base, spare);
    QUILLET_AT_(volatile uint8_t *, base, 3) = QUILLET_CAST_(uint8_t, pending >> 8);
    base = quillet_keep_(quillet_covers_(end, 4), base, spare);
    QUILLET_AT_(volatile uint8_t *, base, 4) = QUILLET_CAST_(uint8_t, pending);
}

#endif /* QUILLET_INLINE_H */
