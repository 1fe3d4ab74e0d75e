// The comparators that are compiled into the timer rather than called:
// quillet_inline.h's functions in the timer's loops, and GStreamer's inline
// unchecked reader and writer on the fixed header with constant widths.
// bench/compiled_in.cpp defines them; the build compiles it once with its
// own compiler (compiledIn) and, where Clang is found, once with Clang
// (compiledInClang).
#ifndef QUILLET_BENCH_COMPILED_IN_H
#define QUILLET_BENCH_COMPILED_IN_H

#include "inputs.h"

#include <cstddef>
#include <cstdint>

struct CompiledIn {
    // Fields at run-time positions and widths, with the inline form.
    uint32_t (*read)(const uint8_t *buffer, const Field *fields, size_t count);
    void (*pack)(uint8_t *buffer, const Field *fields, size_t count);
    // COUNT fixed headers (bench/header.h) back to back, constant offsets
    // and widths: the inline form and GStreamer's (nullptr without it).
    uint32_t (*headerRead)(const uint8_t *buffer, size_t count);
    void (*headerPack)(uint8_t *buffer, size_t count, const uint32_t *values);
    uint32_t (*gstHeaderRead)(const uint8_t *buffer, size_t count);
    void (*gstHeaderPack)(uint8_t *buffer, size_t count, const uint32_t *values);
};

CompiledIn compiledIn();
CompiledIn compiledInClang();

#endif
