/* Fields that quillet's two functions do not read or write directly, each
 * with a few lines around them: signed fields, fields of 33 to 64 bits,
 * and fields of an LSB-first layout (a little-endian integer, CAN's Intel
 * byte order). The README shows these functions; CTest runs this program,
 * which checks each one on known bytes and exits 0 when all agree.
 *
 *     usage: quillet-fields
 */
#include <quillet.h>

#include <stdio.h>
#include <string.h>

/* A signed field of 1 to 32 bits in two's complement. bits2int returns its
 * bits right-aligned; flipping the sign bit and subtracting its weight
 * extends it (3 bits 110: 010 - 100 = -2). At 32 bits bits2int already
 * returns the pattern as an int32_t. */
static int32_t readSigned(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    int32_t field = bits2int(buffer, bitOffset, bitCount);
    if (bitCount == 32)
        return field;
    int32_t sign = (int32_t)1 << (bitCount - 1);
    return (field ^ sign) - sign;
}

/* Writing one needs nothing more: int2bits stores the low bitCount bits of
 * the value's two's complement pattern. */
static void writeSigned(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, int32_t value)
{
    int2bits(buffer, bitOffset, bitCount, (uint32_t)value);
}

/* A field of 33 to 64 bits in two calls: its first bitCount - 32 bits, then
 * its last 32. */
static uint64_t read64(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    uint32_t high = (uint32_t)bits2int(buffer, bitOffset, bitCount - 32);
    uint32_t low = (uint32_t)bits2int(buffer, bitOffset + (uint32_t)bitCount - 32, 32);
    return (uint64_t)high << 32 | low;
}

/* The same two parts written in ascending order, as the writer's rules ask
 * (into zeros, the second ORs into the byte where the first ends). */
static void write64(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint64_t value)
{
    int2bits(buffer, bitOffset, bitCount - 32, (uint32_t)(value >> 32));
    int2bits(buffer, bitOffset + (uint32_t)bitCount - 32, 32, (uint32_t)value);
}

/* An LSB-first layout numbers a frame's bits from the least significant bit
 * of its first byte: the frame is one little-endian integer, and a field
 * is its bits startBit to startBit + bitCount - 1 (a little-endian integer
 * at byte k: startBit 8 * k). Reversing the frame's bytes makes that
 * integer big-endian, where the field lies MSB first at position
 * 8 * size - startBit - bitCount. Frames of up to 64 bytes (CAN FD). */
static void reverse(uint8_t *to, const uint8_t *from, uint32_t size)
{
    for (uint32_t i = 0; i < size; i++)
        to[i] = from[size - 1 - i];
}

static uint32_t readLsbFirst(const uint8_t *frame, uint32_t size, uint32_t startBit, int32_t bitCount)
{
    uint8_t reversed[64];
    reverse(reversed, frame, size);
    return (uint32_t)bits2int(reversed, 8 * size - startBit - (uint32_t)bitCount, bitCount);
}

/* Written through the reversed copy: into a zeroed frame, fields go in
 * descending order of startBit (ascending in the copy). */
static void writeLsbFirst(uint8_t *frame, uint32_t size, uint32_t startBit, int32_t bitCount,
                          uint32_t value)
{
    uint8_t reversed[64];
    reverse(reversed, frame, size);
    int2bits(reversed, 8 * size - startBit - (uint32_t)bitCount, bitCount, value);
    reverse(frame, reversed, size);
}

static int failures = 0;

static void expect(const char *what, long long got, long long want)
{
    printf("%-36s %lld%s\n", what, got, got == want ? "" : "  WRONG");
    failures += got != want;
}

int main(void)
{
    /* Signed: bits 4 to 15 hold 1111 1111 1110, -2 as 12 bits. */
    const uint8_t bytes[4] = {0x0F, 0xFE, 0x80, 0x00};
    expect("signed 12 bits at 4", readSigned(bytes, 4, 12), -2);
    expect("signed 1 bit at 4", readSigned(bytes, 4, 1), -1);
    expect("signed 4 bits at 14", readSigned(bytes, 14, 4), -6);
    expect("signed 4 bits at 15", readSigned(bytes, 15, 4), 4);
    expect("signed 32 bits at 0", readSigned(bytes, 0, 32), 0x0FFE8000);
    expect("signed 16 bits at 8", readSigned(bytes, 8, 16), -384);
    uint8_t signedOut[4] = {0};
    writeSigned(signedOut, 4, 12, -2);
    writeSigned(signedOut, 16, 8, -128);
    expect("written -2, -128: bytes", signedOut[0] << 16 | signedOut[1] << 8 | signedOut[2], 0x0FFE80);
    expect("written -2 read back", readSigned(signedOut, 4, 12), -2);

    /* 64 bits: 0x123456789A as 40 bits at position 3 of zeros. */
    uint8_t wide[8] = {0};
    const uint8_t wideBytes[8] = {0x02, 0x46, 0x8A, 0xCF, 0x13, 0x40, 0x00, 0x00};
    write64(wide, 3, 40, 0x123456789AULL);
    expect("40 bits at 3: bytes as written", memcmp(wide, wideBytes, 8) == 0, 1);
    expect("40 bits at 3 read back", (long long)read64(wide, 3, 40), 0x123456789ALL);
    uint8_t all[8];
    memset(all, 0xFF, sizeof all);
    expect("64 bits of FF bytes", read64(all, 0, 64) == UINT64_MAX, 1);

    /* LSB first: the frame a1 b2 ... 18 as the little-endian integer
     * 0x1807F6E5D4C3B2A1. */
    const uint8_t frame[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    expect("LSB first, 16 bits at 0", readLsbFirst(frame, 8, 0, 16), 0xB2A1);
    expect("LSB first, 8 bits at 12", readLsbFirst(frame, 8, 12, 8), 0x3B);
    expect("LSB first, 12 bits at 20", readLsbFirst(frame, 8, 20, 12), 0xD4C);
    expect("LSB first, 29 bits at 3", readLsbFirst(frame, 8, 3, 29), 0x1A987654);
    expect("LSB first, 8 bits at 56", readLsbFirst(frame, 8, 56, 8), 0x18);
    uint8_t built[8] = {0};
    writeLsbFirst(built, 8, 56, 8, 0x18);
    writeLsbFirst(built, 8, 32, 24, 0x07F6E5);
    writeLsbFirst(built, 8, 20, 12, 0xD4C);
    writeLsbFirst(built, 8, 3, 17, 0x3B2A1 >> 3);
    writeLsbFirst(built, 8, 0, 3, 0x1);
    expect("LSB first, the frame rebuilt", memcmp(built, frame, 8) == 0, 1);

    printf("fields: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
