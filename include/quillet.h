/*
 * quillet: unsigned bit fields of 1 to 32 bits at any bit position of a byte
 * buffer that the caller owns, most significant bit first.
 *
 * Bit position p lies in byte p / 8, at place p % 8 counted from that byte's
 * most significant bit. A field of `bitCount` bits at `bitOffset` holds its
 * value with the most significant bit at the lowest position:
 *
 *     bitOffset = 5, bitCount = 12, value 0xABC = 1010 1011 1100
 *
 *     byte        0                 1                 2
 *     place   0 1 2 3 4 5 6 7 | 0 1 2 3 4 5 6 7 | 0 1 2 3 4 5 6 7
 *     bit     . . . . . 1 0 1 | 0 1 0 1 1 1 1 0 | 0 . . . . . . .
 *                       ^ first (bit 11)          ^ last (bit 0)
 *
 * The library never learns the buffer's length: the caller guarantees that
 * every byte a call touches exists. Neither function allocates, locks, keeps
 * state or reports errors; both may be called from any thread, and calls that
 * share no byte never affect each other.
 */
#ifndef QUILLET_H
#define QUILLET_H

#include <stdint.h>

/* 32-bit Windows hosts (VBA Declare, P/Invoke, LabVIEW) call DLLs __stdcall;
 * every other target has a single convention. */
#if defined(_WIN32) && !defined(_WIN64)
#  define QUILLET_CALL __stdcall
#else
#  define QUILLET_CALL
#endif

/* Set while the library itself is compiled: only these two names leave it. */
#if defined(QUILLET_BUILD) && defined(__GNUC__) && !defined(_WIN32)
#  define QUILLET_API __attribute__((visibility("default")))
#else
#  define QUILLET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Returns the field of `bitCount` bits at `bitOffset`, right-aligned: the
 * field's last bit is bit 0 of the result.
 *  - 1 to 31 bits: the value, never negative.
 *  - 32 bits: the field's bit pattern; negative when its first bit is 1.
 *  - more than 32 bits: the field's last 32 bits; earlier bits are dropped.
 *  - 0 or fewer bits: 0.
 * For a width of 1 or more it reads each byte the field covers, bytes
 * bitOffset / 8 through (bitOffset + bitCount - 1) / 8 counted forward,
 * exactly once, one byte at a time, in ascending order, and no other byte;
 * for a width of 0 or less it reads no byte. Writes nothing. The caller
 * guarantees that those bytes exist and are readable.
 */
QUILLET_API int32_t QUILLET_CALL bits2int(const uint8_t *buffer,
                                          uint32_t bitOffset,
                                          int32_t bitCount);

/*
 * Stores the low `bitCount` bits of `value` as the field at `bitOffset`.
 * Does nothing at all unless 1 <= bitCount <= 32. Otherwise:
 *  - the field's bits in its first byte are ORed in: a 1 there stays 1;
 *  - if any of the field's bits after its first byte is 1, every later byte
 *    the field covers is stored whole, so the bits after the field in its
 *    last byte become 0;
 *  - if all of them are 0, no byte after the first is read or written.
 * It reads the field's first byte once and stores it once, before any other
 * byte; then, only when one of the field's later bits is 1, it stores each
 * later byte the field covers once, whole, one byte at a time, in ascending
 * order, without reading it; it touches no other byte. The caller guarantees
 * that those bytes exist and may be written. By these rules a field reads
 * back as written when all its bits were 0 before; fields written in
 * ascending order into a zero-filled buffer all read back.
 */
QUILLET_API void QUILLET_CALL int2bits(uint8_t *buffer,
                                       uint32_t bitOffset,
                                       int32_t bitCount,
                                       uint32_t value);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_H */
