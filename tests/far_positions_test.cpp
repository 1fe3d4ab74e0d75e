// Positions with the top bit set, and fields that run past position 2^32 - 1,
// on a real sparse mapping of 2^29 bytes and a little more. Only the pages the
// cases use are opened, so a position taken as negative, or one that wraps
// around to the start of the buffer, faults.
#include "bytes.h"
#include "library.h"
#include "model.h"
#include "platform.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t byte28 = size_t{1} << 28; // holds position 2^31
constexpr size_t byte29 = size_t{1} << 29; // first byte past position 2^32 - 1

class FarPositions : public testing::Test {
protected:
    void SetUp() override
    {
        page_ = platform::pageSize();
        size_ = byte29 + 2 * page_;
        buffer_ = static_cast<uint8_t *>(platform::reserve(size_));
        // The page of byte 2^28, and the two pages around byte 2^29.
        platform::setAccess(buffer_ + byte28, page_, platform::Access::ReadWrite);
        platform::setAccess(buffer_ + byte29 - page_, 2 * page_, platform::Access::ReadWrite);
    }
    void TearDown() override { platform::release(buffer_, size_); }

    void put(size_t at, const Bytes &bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            buffer_[at + i] = bytes[i];
    }
    Bytes get(size_t at, size_t count) const { return Bytes(buffer_ + at, buffer_ + at + count); }

    size_t page_ = 0, size_ = 0;
    uint8_t *buffer_ = nullptr;
};

TEST_F(FarPositions, ReaderCountsForward)
{
    put(byte28, {0x5A, 0xC3, 0x0F});
    EXPECT_EQ(quillet().bits2int(buffer_, 0x80000000u, 12), 0x5AC);
    EXPECT_EQ(quillet().bits2int(buffer_, 0x80000005u, 12), 0x586);
    put(byte29 - 1, {0x5A, 0xC3, 0x0F});
    EXPECT_EQ(quillet().bits2int(buffer_, 0xFFFFFFFFu, 12), 0x618);
}

TEST_F(FarPositions, WriterCountsForward)
{
    put(byte28, filled(3, 0x00));
    quillet().int2bits(buffer_, 0x80000005u, 12, 0xABC);
    EXPECT_EQ(hex(get(byte28, 3)), "05 5E 00");

    put(byte28, filled(4, 0xFF));
    quillet().int2bits(buffer_, 0x80000005u, 12, 0xABC);
    EXPECT_EQ(hex(get(byte28, 4)), "FF 5E 00 FF");
    EXPECT_EQ(quillet().bits2int(buffer_, 0x80000005u, 12), 0xEBC);

    put(byte29 - 1, filled(3, 0x00));
    quillet().int2bits(buffer_, 0xFFFFFFFFu, 12, 0xABC);
    EXPECT_EQ(hex(get(byte29 - 1, 3)), "01 57 80");
}

// Every start bit and width around the last position, against the model on a
// copy of the bytes there.
TEST_F(FarPositions, FieldsAcrossTheLastPositionMatchModel)
{
    constexpr size_t windowStart = byte29 - 8;
    const Bytes pattern = {0x5A, 0xC3, 0x0F, 0x96, 0xE1, 0x3C, 0x78, 0xA5,
                           0x01, 0xFE, 0x69, 0x87, 0x24, 0xDB, 0x10, 0xEF};
    for (uint32_t back = 1; back <= 40; ++back)
        for (int32_t bitCount = 1; bitCount <= 40; ++bitCount) {
            uint32_t bitOffset = 0u - back; // 2^32 - back
            uint64_t windowOffset = uint64_t{bitOffset} - uint64_t{windowStart} * 8;
            put(windowStart, pattern);
            ASSERT_EQ(quillet().bits2int(buffer_, bitOffset, bitCount),
                      model::read(pattern, windowOffset, bitCount))
                << "at 2^32 - " << back << ", width " << bitCount;
            if (bitCount > 32)
                continue;
            Bytes expected = pattern;
            model::write(expected, windowOffset, bitCount, 0x9E3779B9u);
            quillet().int2bits(buffer_, bitOffset, bitCount, 0x9E3779B9u);
            ASSERT_EQ(hex(get(windowStart, pattern.size())), hex(expected))
                << "at 2^32 - " << back << ", width " << bitCount;
        }
}

} // namespace
