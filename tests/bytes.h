// Small helpers for writing and printing byte cases.
#ifndef QUILLET_TESTS_BYTES_H
#define QUILLET_TESTS_BYTES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes filled(size_t count, uint8_t byte)
{
    return Bytes(count, byte);
}

// "AB C0" for {0xAB, 0xC0}, as cases are written and failures are printed.
inline std::string hex(const Bytes &bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

#endif
