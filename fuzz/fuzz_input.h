// How a fuzz input becomes one call. Byte by byte:
//   0      start bit (bits 0-2) and guarded side (bit 3: before, else after)
//   1      width, as the target maps it
//   2-5    value, most significant byte first (the writer's; the reader ignores it)
//   6      start byte within the buffer (0 to 7)
//   7...   the buffer's bytes; missing ones read as 0
// Short inputs are padded with zeros, so every input names a call.
#ifndef QUILLET_FUZZ_INPUT_H
#define QUILLET_FUZZ_INPUT_H

#include "guarded_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzCall {
    uint32_t bitOffset;
    int32_t width; // byte 1 as read: the target maps it to its range
    uint32_t value;
    Guard guard;
    std::vector<uint8_t> bytes; // at least `minimumBytes`
};

inline FuzzCall decodeFuzzInput(const uint8_t *data, size_t size, size_t minimumBytes)
{
    auto at = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    FuzzCall call;
    call.bitOffset = (at(6) & 7u) * 8 + (at(0) & 7u);
    call.width = at(1);
    call.value = uint32_t{at(2)} << 24 | uint32_t{at(3)} << 16 | uint32_t{at(4)} << 8 | at(5);
    call.guard = at(0) & 8 ? Guard::Before : Guard::After;
    call.bytes.assign(data + (size > 7 ? 7 : size), data + size);
    if (call.bytes.size() < minimumBytes)
        call.bytes.resize(minimumBytes, 0);
    return call;
}

#endif
