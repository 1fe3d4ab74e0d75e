// The use under which include/quillet.h promises that every field reads
// back: a zero-filled buffer, fields that do not overlap written in
// ascending order of position.
#include "library.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Each trial lays out random fields, marks the bits they cover, then writes them all before
// reading any back, so that damage a later write does to an earlier field shows. A last pass
// checks that the uncovered bits stayed zero.
struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value; // may hold bits above the width
};

TEST(AscendingFill, EveryFieldReadsBackAndGapsStayZero)
{
    constexpr size_t bufferBytes = 1 << 16;
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> buffer(bufferBytes, 0);
        std::vector<bool> covered(bufferBytes * 8, false);
        std::vector<Field> fields;
        size_t position = random() % 8;
        while (true) {
            auto bitCount = static_cast<int32_t>(1 + random() % 32);
            // The first field that would not fit ends the layout, so fewer than 32 bits stay
            // uncovered at the end.
            if (position + static_cast<size_t>(bitCount) > bufferBytes * 8)
                break;
            fields.push_back({static_cast<uint32_t>(position), bitCount, static_cast<uint32_t>(random())});
            for (int32_t i = 0; i < bitCount; ++i)
                covered[position + static_cast<size_t>(i)] = true;
            // At least three times in four the next field starts at the very next bit, so
            // neighbours often share a byte.
            position += static_cast<size_t>(bitCount) + (random() % 4 == 0 ? random() % 20 : 0);
        }
        for (const Field &f : fields)
            quillet().int2bits(buffer.data(), f.bitOffset, f.bitCount, f.value);
        for (const Field &f : fields) {
            // Width 32 stands apart because 1u << 32 is undefined; width 5 keeps the bits under
            // 0x1F.
            uint32_t expected = f.bitCount == 32 ? f.value : f.value & ((1u << f.bitCount) - 1);
            ASSERT_EQ(quillet().bits2int(buffer.data(), f.bitOffset, f.bitCount),
                      static_cast<int32_t>(expected))
                << "trial " << trial << ", field at " << f.bitOffset << ", width " << f.bitCount;
        }
        for (size_t bit = 0; bit < covered.size(); ++bit) {
            if (!covered[bit]) {
                // Bits count from a byte's top: bit 10 is buffer[1] >> 5 & 1.
                ASSERT_EQ(buffer[bit / 8] >> (7 - bit % 8) & 1, 0) << "trial " << trial << ", bit " << bit;
            }
        }
    }
}

} // namespace
