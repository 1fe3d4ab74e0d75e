/*
 * quillet_inline.h with constant positions and widths, for the trace
 * driver: each field shape is a function that calls the inline form with
 * literals, so that the compiler knows the shape where it inlines the call.
 * The shapes: a fixed layout (an IPv4 header and a TCP header, as a parser
 * of them reads and builds them), and every start bit 0 to 7 with reader
 * widths -1 to 40 and writer widths -1 to 33, each in a start byte that
 * takes every place mod 8 across the widths. The buffer is taken as 8-byte
 * aligned (the driver's is), so that the compiler knows each field's
 * alignment too, as a merge of accesses would need on some targets.
 *
 * constants_unprotected.c compiles this file again with `volatile` defined
 * away: the stand-in that the trace must flag, for the loads that the
 * compiler then merges or reorders.
 */
#include "constants.h"

#include <stddef.h>
#include <stdint.h>

#ifdef QUILLET_TRACE_UNPROTECTED
#  ifdef __clang__
#    pragma clang diagnostic ignored "-Wkeyword-macro" /* what the stand-in is for */
#  endif
#  define volatile /* after the standard headers, as C allows */
#  define SWEEP traceConstantsUnprotected
#else
#  define SWEEP traceConstants
#endif
#include "quillet_inline.h"
#undef volatile

typedef int32_t (*ShapeRead)(const uint8_t *);
typedef void (*ShapeWrite)(uint8_t *, uint32_t);
struct Shape {
    ShapeRead read;
    ShapeWrite write;
    uint32_t bitOffset;
    int32_t bitCount;
};

static const uint8_t *aligned(const uint8_t *buffer)
{
    return (const uint8_t *)__builtin_assume_aligned(buffer, 8);
}

#define DEFINE(name, at, width)                                                                     \
    static int32_t read_##name(const uint8_t *bytes) { return quillet_bits2int(aligned(bytes), at, width); } \
    static void write_##name(uint8_t *bytes, uint32_t value)                                        \
    {                                                                                               \
        quillet_int2bits((uint8_t *)aligned(bytes), at, width, value);                              \
    }
#define SHAPE(name, at, width) {read_##name, write_##name, at, width},

/* IPv4 (20 bytes) then TCP (20 bytes): version, IHL, DSCP, ECN, total
 * length, identification, flags, fragment offset, TTL, protocol, checksum,
 * source, destination; ports, sequence, acknowledgement, data offset,
 * reserved, the eight flags, window, checksum, urgent pointer. */
#define LAYOUT(X)                                                                                   \
    X(version, 0, 4) X(ihl, 4, 4) X(dscp, 8, 6) X(ecn, 14, 2) X(length, 16, 16) X(id, 32, 16)       \
    X(ipflags, 48, 3) X(fragment, 51, 13) X(ttl, 64, 8) X(protocol, 72, 8) X(ipsum, 80, 16)         \
    X(source, 96, 32) X(destination, 128, 32) X(sport, 160, 16) X(dport, 176, 16)                   \
    X(sequence, 192, 32) X(ack, 224, 32) X(offset, 256, 4) X(reserved, 260, 3) X(ns, 263, 1)        \
    X(cwr, 264, 1) X(ece, 265, 1) X(urg, 266, 1) X(ackflag, 267, 1) X(psh, 268, 1) X(rst, 269, 1)   \
    X(syn, 270, 1) X(fin, 271, 1) X(window, 272, 16) X(tcpsum, 288, 16) X(urgent, 304, 16)

/* Start bit s and width w in start byte (s + w) mod 8, after the layout's
 * 40 bytes. */
#define AT(X, s, w) X(s##_##w, 320 + 8 * ((s + w) % 8) + s, w)
#define WIDTHS(X, s)                                                                                \
    AT(X, s, 1) AT(X, s, 2) AT(X, s, 3) AT(X, s, 4) AT(X, s, 5) AT(X, s, 6) AT(X, s, 7)             \
    AT(X, s, 8) AT(X, s, 9) AT(X, s, 10) AT(X, s, 11) AT(X, s, 12) AT(X, s, 13) AT(X, s, 14)        \
    AT(X, s, 15) AT(X, s, 16) AT(X, s, 17) AT(X, s, 18) AT(X, s, 19) AT(X, s, 20) AT(X, s, 21)      \
    AT(X, s, 22) AT(X, s, 23) AT(X, s, 24) AT(X, s, 25) AT(X, s, 26) AT(X, s, 27) AT(X, s, 28)      \
    AT(X, s, 29) AT(X, s, 30) AT(X, s, 31) AT(X, s, 32) AT(X, s, 33) AT(X, s, 34) AT(X, s, 35)      \
    AT(X, s, 36) AT(X, s, 37) AT(X, s, 38) AT(X, s, 39) AT(X, s, 40)                                \
    X(s##_none, 320 + s, 0) X(s##_minus1, 328 + s, -1)
#define SHAPES(X)                                                                                   \
    LAYOUT(X) WIDTHS(X, 0) WIDTHS(X, 1) WIDTHS(X, 2) WIDTHS(X, 3) WIDTHS(X, 4) WIDTHS(X, 5)         \
    WIDTHS(X, 6) WIDTHS(X, 7)

SHAPES(DEFINE)
static const struct Shape shapes[] = {SHAPES(SHAPE)};

/* Values for the writes: none, all ones, the last bit, the first bit of a
 * 32-bit field, bits above the field only, and a mixed value. */
static const uint32_t values[] = {0, 0xFFFFFFFFu, 1, 0x80000000u, 0xFFFFFFF8u, 0x12345ABCu};

void SWEEP(const struct TraceHooks *hooks, int writes)
{
    static const unsigned fills[] = {0x00, 0xFF, 256};
    volatile int32_t sink = 0;
    size_t fill, shape, value;
    for (fill = 0; fill < 3; ++fill) {
        for (shape = 0; shape < sizeof shapes / sizeof shapes[0]; ++shape) {
            hooks->beforeRead(shapes[shape].bitOffset, shapes[shape].bitCount, fills[fill]);
            sink = shapes[shape].read(hooks->buffer);
            hooks->after();
        }
        for (shape = 0; shape < sizeof shapes / sizeof shapes[0] && writes; ++shape)
            for (value = 0; value < sizeof values / sizeof values[0]; ++value) {
                if (shapes[shape].bitCount > 33)
                    break; /* the writer's widths end at 33 */
                hooks->beforeWrite(shapes[shape].bitOffset, shapes[shape].bitCount, values[value], fills[fill]);
                shapes[shape].write(hooks->buffer, values[value]);
                hooks->after();
            }
    }
    (void)sink;
}
