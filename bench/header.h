// The fixed layout of the timer's header rows: an IPv4 header and a TCP
// header without options, field by field (31 fields, 40 bytes), and the
// loops that read and pack headers of it with constant offsets and widths,
// as a caller that knows its layout writes them.
#ifndef QUILLET_BENCH_HEADER_H
#define QUILLET_BENCH_HEADER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace header {

constexpr int32_t widths[] = {4, 4, 6, 2, 16, 16, 3, 13, 8, 8, 16, 32, 32,            // IPv4
                              16, 16, 32, 32, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16, 16, 16}; // TCP
constexpr size_t fieldCount = sizeof widths / sizeof widths[0];
constexpr size_t bytes = 40;
constexpr std::array<uint32_t, fieldCount> offsets = [] {
    std::array<uint32_t, fieldCount> result{};
    for (size_t k = 1; k < fieldCount; ++k)
        result[k] = result[k - 1] + static_cast<uint32_t>(widths[k - 1]);
    return result;
}();
static_assert(offsets[fieldCount - 1] + widths[fieldCount - 1] == bytes * 8);

// Every field of one header at H, with Api's read and write (the
// library's signatures); K runs over the fields.
template <class Api, size_t... K>
inline uint32_t readOne(const uint8_t *h, std::index_sequence<K...>)
{
    uint32_t sum = 0;
    ((sum += static_cast<uint32_t>(Api::read(h, offsets[K], widths[K]))), ...);
    return sum;
}

template <class Api, size_t... K>
inline void packOne(uint8_t *h, const uint32_t *values, std::index_sequence<K...>)
{
    (Api::write(h, offsets[K], widths[K], values[K]), ...);
}

// COUNT headers back to back from BUFFER; VALUES holds fieldCount values
// for each.
template <class Api>
uint32_t read(const uint8_t *buffer, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += readOne<Api>(buffer + i * bytes, std::make_index_sequence<fieldCount>());
    return sum;
}

template <class Api>
void pack(uint8_t *buffer, size_t count, const uint32_t *values)
{
    for (size_t i = 0; i < count; ++i)
        packOne<Api>(buffer + i * bytes, values + i * fieldCount, std::make_index_sequence<fieldCount>());
}

} // namespace header

#endif
