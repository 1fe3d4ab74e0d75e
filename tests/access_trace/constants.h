/* The trace driver's sweep of quillet_inline.h with constant positions and
 * widths (constants.c), and what it calls back in the driver around each
 * call, so that the calls sit between the markers as the library's do. */
#ifndef QUILLET_TRACE_CONSTANTS_H
#define QUILLET_TRACE_CONSTANTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TraceHooks {
    uint8_t *buffer;
    /* Print the call's line, refill the bytes around its field with `fill`
     * (0, 255, or 256 for random bytes) and store the first marker. */
    void (*beforeRead)(uint32_t bitOffset, int32_t bitCount, unsigned fill);
    void (*beforeWrite)(uint32_t bitOffset, int32_t bitCount, uint32_t value, unsigned fill);
    /* Store the second marker. */
    void (*after)(void);
};

/* Makes every read of the sweep through `hooks`, and its writes unless
 * `writes` is 0. */
void traceConstants(const struct TraceHooks *hooks, int writes);
/* The same sweep compiled with quillet_inline.h's accesses made plain,
 * unprotected by volatile: a stand-in whose loads the compiler merges or
 * reorders. */
void traceConstantsUnprotected(const struct TraceHooks *hooks, int writes);

#ifdef __cplusplus
}
#endif

#endif
