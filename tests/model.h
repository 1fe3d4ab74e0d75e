// Reference model of the two functions, bit by bit, taken from the contract
// in include/quillet.h rather than from the library's arithmetic. Positions
// count from bytes[0]; the caller keeps every field inside `bytes`.
#ifndef QUILLET_TESTS_MODEL_H
#define QUILLET_TESTS_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace model {

// Bytes first to last of a buffer, or no byte at all.
struct ByteRange {
    bool any;
    size_t first;
    size_t last;
};

// Shorthands for tables of cases.
constexpr ByteRange only(size_t byte) { return {true, byte, byte}; }
constexpr ByteRange span(size_t first, size_t last) { return {true, first, last}; }
constexpr ByteRange none{false, 0, 0};

// The field's bits shifted in first to last into a 32-bit value, so a field
// wider than 32 bits leaves its last 32; 0 for a width of 0 or less.
int32_t read(const std::vector<uint8_t> &bytes, uint64_t bitOffset, int32_t bitCount);

// The bytes that bits2int may read: the covered bytes, and none at all for a
// width of 0 or less.
ByteRange readable(uint64_t bitOffset, int32_t bitCount);

// int2bits's effect, position by position (model.cpp).
void write(std::vector<uint8_t> &bytes, uint64_t bitOffset, int32_t bitCount, uint32_t value);

// The bytes that int2bits may read or write.
ByteRange writable(uint64_t bitOffset, int32_t bitCount, uint32_t value);

} // namespace model

#endif
