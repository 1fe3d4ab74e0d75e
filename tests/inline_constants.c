/*
 * quillet_inline.h with compile-time constant positions and widths, against
 * the library: every start bit 0 to 7 with reader widths -1 to 33, 40 and 64
 * and writer widths -1 to 33, the extreme widths, and (where the host can
 * map them) positions from 2^31 and up to 2^32 - 1. Each call's position
 * and width are literals, so an optimising compiler knows the field's shape
 * when it inlines the call; the bytes around the field hold 00, FF or mixed
 * bits, and a write is compared over the whole window.
 *
 * Built as C and as C++, at several optimisation levels (tests/CMakeLists.txt),
 * and by the MSVC-style builds, so it needs no C runtime: its result is the
 * number of calls that differ, as the exit code.
 */
#if !defined(_WIN32)
#  define _DEFAULT_SOURCE /* MAP_ANONYMOUS, MAP_NORESERVE */
#  include <sys/mman.h>
#endif

#include "quillet.h"
#include "quillet_inline.h"

enum { windowBytes = 136 }; /* a read of 1000 bits from byte 1 on */

static uint8_t window[windowBytes], twin[windowBytes];
static int failures;

/* Fills the window with one of three patterns: 00, FF, or mixed bits.
 * Through volatile, so that no compiler makes a call to memset of it: the
 * MSVC-style builds link no C runtime. */
static void fill(uint8_t *bytes, int pattern)
{
    volatile uint8_t *byte = bytes;
    uint32_t state = 0x9E3779B9u;
    int i;
    for (i = 0; i < windowBytes; ++i) {
        state = state * 1103515245u + 12345u;
        byte[i] = pattern == 0 ? 0x00 : pattern == 1 ? 0xFF : QUILLET_CAST_(uint8_t, state >> 24);
    }
}

static void expectSameWindows(const uint8_t *a, const uint8_t *b)
{
    int i;
    for (i = 0; i < windowBytes; ++i)
        if (a[i] != b[i]) {
            ++failures;
            return;
        }
}

/* Values for each write: none, all ones, the last bit, the first bit of a
 * 32-bit field, bits above most fields, and a mixed value. */
static const uint32_t values[] = {0, 0xFFFFFFFFu, 1, 0x80000000u, 0xFFFFF000u, 0x12345ABCu};
enum { valueCount = sizeof values / sizeof values[0] };

/* One function per field shape, each calling the inline form with literals
 * (fields from byte 1 on, so that byte 0 lies before them), listed with its
 * position and width for the library's call. */
typedef int32_t (*ConstantRead)(const uint8_t *);
typedef void (*ConstantWrite)(uint8_t *, uint32_t);
struct ReadCase {
    ConstantRead read;
    uint32_t bitOffset;
    int32_t bitCount;
};
struct WriteCase {
    ConstantWrite write;
    uint32_t bitOffset;
    int32_t bitCount;
};

#define DEFINE(name, at, width)                                                           \
    static int32_t read_##name(const uint8_t *bytes) { return quillet_bits2int(bytes, at, width); } \
    static void write_##name(uint8_t *bytes, uint32_t value) { quillet_int2bits(bytes, at, width, value); }
#define READ_CASE(name, at, width) {read_##name, at, width},
#define WRITE_CASE(name, at, width) {write_##name, at, width},

/* Start bits 0 to 7 with widths 1 to 33, 40 and 64, then widths that read
 * nothing or that the writer refuses, and the widest read that fits. */
#define AT(X, start, width) X(start##_##width, 8 + start, width)
#define WIDTHS(X, start)                                                                  \
    AT(X, start, 1) AT(X, start, 2) AT(X, start, 3) AT(X, start, 4) AT(X, start, 5)       \
    AT(X, start, 6) AT(X, start, 7) AT(X, start, 8) AT(X, start, 9) AT(X, start, 10)      \
    AT(X, start, 11) AT(X, start, 12) AT(X, start, 13) AT(X, start, 14) AT(X, start, 15)  \
    AT(X, start, 16) AT(X, start, 17) AT(X, start, 18) AT(X, start, 19) AT(X, start, 20)  \
    AT(X, start, 21) AT(X, start, 22) AT(X, start, 23) AT(X, start, 24) AT(X, start, 25)  \
    AT(X, start, 26) AT(X, start, 27) AT(X, start, 28) AT(X, start, 29) AT(X, start, 30)  \
    AT(X, start, 31) AT(X, start, 32) AT(X, start, 33) AT(X, start, 40) AT(X, start, 64)  \
    X(start##_none, 8 + start, 0) X(start##_minus1, 8 + start, -1)
#define SHAPES(X)                                                                         \
    WIDTHS(X, 0) WIDTHS(X, 1) WIDTHS(X, 2) WIDTHS(X, 3)                                   \
    WIDTHS(X, 4) WIDTHS(X, 5) WIDTHS(X, 6) WIDTHS(X, 7)                                   \
    X(wide, 11, 1000) X(most_negative, 8, INT32_MIN) X(most_negative_1, 13, INT32_MIN + 1)\
    X(widest, 15, INT32_MAX) X(over_65536, 10, 65536)

SHAPES(DEFINE)
static const struct ReadCase readCases[] = {SHAPES(READ_CASE)};
static const struct WriteCase writeCases[] = {SHAPES(WRITE_CASE)};
enum {
    readCount = sizeof readCases / sizeof readCases[0],
    writeCount = sizeof writeCases / sizeof writeCases[0]
};

/* Each shape over each fill pattern (and each value), against the library.
 * Reads wider than the window's 1000 bits are left out. */
static void nearFields(void)
{
    int i, pattern, value;
    for (i = 0; i < readCount; ++i)
        for (pattern = 0; pattern < 3 && readCases[i].bitCount <= 1000; ++pattern) {
            fill(window, pattern);
            failures += readCases[i].read(window) != bits2int(window, readCases[i].bitOffset, readCases[i].bitCount);
        }
    for (i = 0; i < writeCount; ++i)
        for (pattern = 0; pattern < 3; ++pattern)
            for (value = 0; value < valueCount; ++value) {
                fill(window, pattern);
                fill(twin, pattern);
                writeCases[i].write(window, values[value]);
                int2bits(twin, writeCases[i].bitOffset, writeCases[i].bitCount, values[value]);
                expectSameWindows(window, twin);
            }
}

#if !defined(_WIN32)
static void copy(uint8_t *to, const uint8_t *from)
{
    int i;
    for (i = 0; i < windowBytes; ++i)
        to[i] = from[i];
}

/* Positions with their top bit set, and fields that run past 2^32 - 1,
 * in the bytes from 2^28 and from 2^29 - 1 on of a mapping whose other
 * pages are never touched. Each write's bytes there are kept in the window
 * and compared with the library's. */
static void farFields(void)
{
    const size_t mapped = QUILLET_CAST_(size_t, 1) << 29 | 4096;
    void *mapping = mmap(NULL, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    uint8_t *pages = QUILLET_CAST_(uint8_t *, mapping);
    uint8_t *at2To28 = pages + (QUILLET_CAST_(size_t, 1) << 28);
    uint8_t *at2To29 = pages + (QUILLET_CAST_(size_t, 1) << 29) - 1;
    int pattern, value;
    if (mapping == MAP_FAILED) {
        ++failures;
        return;
    }
#define FAR_READ(at, width, bytes)                                                        \
    for (pattern = 0; pattern < 3; ++pattern) {                                           \
        fill(bytes, pattern);                                                             \
        failures += quillet_bits2int(pages, at, width) != bits2int(pages, at, width);     \
    }
#define FAR_WRITE(at, width, bytes)                                                       \
    for (pattern = 0; pattern < 3; ++pattern)                                             \
        for (value = 0; value < valueCount; ++value) {                                    \
            fill(bytes, pattern);                                                         \
            quillet_int2bits(pages, at, width, values[value]);                            \
            copy(window, bytes);                                                          \
            fill(bytes, pattern);                                                         \
            int2bits(pages, at, width, values[value]);                                    \
            expectSameWindows(window, bytes);                                             \
        }
    FAR_READ(0x80000000u, 12, at2To28) FAR_READ(0x80000005u, 32, at2To28)
    FAR_READ(0x80000007u, 40, at2To28) FAR_READ(0xFFFFFFFFu, 12, at2To29)
    FAR_READ(0xFFFFFFFAu, 33, at2To29) FAR_READ(0xFFFFFFFFu, 0, at2To29)
    FAR_WRITE(0x80000000u, 12, at2To28) FAR_WRITE(0x80000005u, 32, at2To28)
    FAR_WRITE(0xFFFFFFFFu, 12, at2To29) FAR_WRITE(0xFFFFFFF9u, 32, at2To29)
    munmap(mapping, mapped);
}
#endif

/* The number of calls that differ from the library's. */
static int constantFailures(void)
{
    nearFields();
#if !defined(_WIN32)
    farFields();
#endif
    return failures;
}

/* The exit code is 1 if any call differs. The MSVC-style builds link no C
 * runtime: their entry point is hostMain. */
#if defined(_MSC_VER)
int hostMain(void)
#else
int main(void)
#endif
{
    return constantFailures() != 0;
}
