// The fields that every benchmark times, the same in every run and program:
// 8192 fields of 1 to 32 bits anywhere in 64 KiB of random bytes, and
// ascending fields of 1 to 32 bits back to back over 60 KB.
#ifndef QUILLET_BENCH_INPUTS_H
#define QUILLET_BENCH_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
};

struct Fields {
    static constexpr size_t randomBytes = 64 * 1024;
    static constexpr size_t sequentialBytes = 60 * 1000;

    std::vector<uint8_t> randomBuffer = std::vector<uint8_t>(randomBytes);
    std::vector<Field> randomFields;     // 8192 anywhere in randomBuffer
    std::vector<Field> sequentialFields; // ascending, back to back, over sequentialBytes

    Fields()
    {
        std::mt19937 random(1);
        for (uint8_t &byte : randomBuffer)
            byte = static_cast<uint8_t>(random());
        for (int i = 0; i < 8192; ++i) {
            auto bitCount = static_cast<int32_t>(1 + random() % 32);
            auto bitOffset = static_cast<uint32_t>(random() % (randomBytes * 8 - 32));
            randomFields.push_back({bitOffset, bitCount, static_cast<uint32_t>(random())});
        }
        for (uint32_t position = 0;;) {
            auto bitCount = static_cast<int32_t>(1 + random() % 32);
            if (position + static_cast<uint32_t>(bitCount) > sequentialBytes * 8)
                break;
            sequentialFields.push_back({position, bitCount, static_cast<uint32_t>(random())});
            position += static_cast<uint32_t>(bitCount);
        }
    }
};

#endif
