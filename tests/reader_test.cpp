// bits2int on worked cases: result and the bytes it may read, each case run
// with its readable bytes flush against a guard page on either side.
#include "bytes.h"
#include "guarded_buffer.h"
#include "model.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ReadCase {
    Bytes bytes;
    uint32_t bitOffset;
    int32_t bitCount;
    int32_t result;
    model::ByteRange mayRead;
};

using model::none;
using model::only;
using model::span;

const ReadCase readCases[] = {
    // Inside one byte and across byte boundaries, MSB first.
    {{0x12, 0x34}, 4, 12, 0x234, span(0, 1)},
    {{0x12, 0x34, 0x56}, 4, 12, 0x234, span(0, 1)},
    {{0xA5}, 0, 1, 1, only(0)},
    {{0xA5}, 1, 1, 0, only(0)},
    {{0xA5}, 2, 1, 1, only(0)},
    {{0xA5}, 3, 1, 0, only(0)},
    {{0xA5}, 4, 1, 0, only(0)},
    {{0xA5}, 5, 1, 1, only(0)},
    {{0xA5}, 6, 1, 0, only(0)},
    {{0xA5}, 7, 1, 1, only(0)},
    // A field that ends exactly at a byte's end reads no further.
    {{0x12, 0x34}, 3, 5, 0x12, only(0)},
    {{0x12, 0x34}, 3, 6, 0x24, span(0, 1)},
    {{0x12, 0x34}, 8, 8, 0x34, only(1)},
    {{0x12, 0x34}, 12, 4, 4, only(1)},
    {{0xF0, 0x0F, 0xAA}, 1, 7, 0x70, only(0)},
    {{0xF0, 0x0F, 0xAA}, 1, 8, 0xE0, span(0, 1)},
    {{0xF0, 0x0F, 0xAA}, 7, 2, 0, span(0, 1)},
    {{0xF0, 0x0F, 0xAA}, 4, 16, 0xFA, span(0, 2)},
    {{0xF0, 0x0F, 0xAA}, 4, 20, 0xFAA, span(0, 2)},
    {{0xC3, 0x3C}, 6, 4, 0xC, span(0, 1)},
    {{0xFF, 0x00}, 7, 9, 0x100, span(0, 1)},
    {{0x00, 0xFF}, 7, 9, 0xFF, span(0, 1)},
    // Bytes with the top bit set are never sign-extended.
    {{0x80, 0x00}, 0, 16, 0x8000, span(0, 1)},
    {{0xFF, 0xFF}, 0, 16, 0xFFFF, span(0, 1)},
    // Width 0 or less: 0, and no byte read at all.
    {{0xAB, 0xCD}, 0, 0, 0, none},
    {{0xAB, 0xCD}, 5, 0, 0, none},
    {{0xAB, 0xCD}, 7, 0, 0, none},
    {{0xAB, 0xCD}, 12, 0, 0, none},
    {{0xAB, 0xCD}, 7, -1, 0, none},
    {{0xAB, 0xCD}, 3, -9, 0, none},
    {{0xAB, 0xCD}, 7, INT32_MIN, 0, none},
    // 32 bits: the field's own bit pattern, negative when its first bit is 1.
    {{0x12, 0x34, 0x56, 0x78}, 0, 32, 0x12345678, span(0, 3)},
    {{0x12, 0x34, 0x56, 0x78, 0x9A}, 4, 32, 0x23456789, span(0, 4)},
    {{0x01, 0x23, 0x45, 0x67, 0x89}, 7, 32, static_cast<int32_t>(0x91A2B3C4), span(0, 4)},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 0, 32, -1, span(0, 3)},
    {{0x80, 0x00, 0x00, 0x01}, 0, 32, -2147483647, span(0, 3)},
    {{0x7F, 0xFF, 0xFF, 0xFF}, 0, 31, 0x3FFFFFFF, span(0, 3)},
    {{0x7F, 0xFF, 0xFF, 0xFF}, 1, 31, 0x7FFFFFFF, span(0, 3)},
    // Wider than 32 bits: the field's last 32 bits, every covered byte read.
    {{0x80, 0x00, 0x00, 0x00, 0x80}, 0, 33, 1, span(0, 4)},
    {{0x01, 0x23, 0x45, 0x67, 0x89}, 7, 33, 0x23456789, span(0, 4)},
    {{0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34}, 3, 40, 0x6DF77891, span(0, 5)},
    {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 0, 64, static_cast<int32_t>(0x9ABCDEF0), span(0, 7)},
    {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xED, 0xCB, 0xA9,
      0x87, 0x65, 0x43, 0x21, 0xFE, 0xDC, 0xBA, 0x98},
     5, 150, 0x0FF6E5D4, span(0, 19)},
};

TEST(Reader, WorkedCasesReadOnlyTheirBytes)
{
    GuardedBuffer guarded;
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(testing::Message() << hex(c.bytes) << " at " << c.bitOffset << ", width "
                                        << c.bitCount);
        for (Guard guard : {Guard::Before, Guard::After}) {
            std::optional<int32_t> result =
                guarded.read(quillet(), c.bytes, c.bitOffset, c.bitCount, c.mayRead, guard);
            ASSERT_TRUE(result.has_value()) << "read a byte it must leave alone"
                                            << (guard == Guard::Before ? " (before)" : " (after)");
            EXPECT_EQ(*result, c.result);
        }
    }
}

// The differential tests trust the model, so it must agree with every case.
TEST(Reader, ModelAgreesWithWorkedCases)
{
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(testing::Message() << hex(c.bytes) << " at " << c.bitOffset << ", width "
                                        << c.bitCount);
        EXPECT_EQ(model::read(c.bytes, c.bitOffset, c.bitCount), c.result);
        model::ByteRange range = model::readable(c.bitOffset, c.bitCount);
        EXPECT_EQ(range.any, c.mayRead.any);
        if (range.any) {
            EXPECT_EQ(range.first, c.mayRead.first);
            EXPECT_EQ(range.last, c.mayRead.last);
        }
    }
}

// A field wider than 32 bits returns only its last 32, yet every byte it
// covers is read: with a page in the middle of the field inaccessible, the
// call must fault, even though the bytes that reach the result are readable.
TEST(Reader, WideFieldReadsEveryCoveredByte)
{
    const size_t page = platform::pageSize();
    auto *pages = static_cast<uint8_t *>(platform::reserve(3 * page));
    platform::setAccess(pages, page, platform::Access::Read);
    platform::setAccess(pages + 2 * page, page, platform::Access::Read);
    const uint32_t bitOffset = static_cast<uint32_t>(page - 4) * 8 + 3;
    const auto bitCount = static_cast<int32_t>((page + 8) * 8); // ends 8 bytes into the third page

    EXPECT_FALSE(platform::completes([&] { quillet().bits2int(pages, bitOffset, bitCount); }))
        << "skipped the covered bytes in the inaccessible page";
    // With the middle page readable the same call completes.
    platform::setAccess(pages + page, page, platform::Access::Read);
    EXPECT_TRUE(platform::completes([&] { quillet().bits2int(pages, bitOffset, bitCount); }));
    platform::release(pages, 3 * page);
}

// Every field reads its first and its last covered byte, also where none of
// their bits reach the result (the leading bytes of a field wider than 32
// bits): with that byte flush against an inaccessible page, the call faults.
TEST(Reader, ReadsItsFirstAndLastCoveredByte)
{
    const size_t page = platform::pageSize();
    auto *pages = static_cast<uint8_t *>(platform::reserve(3 * page));
    const uint8_t *open = pages + page;
    platform::setAccess(pages + page, page, platform::Access::Read);
    for (uint32_t startBit = 0; startBit < 8; ++startBit)
        for (int32_t bitCount = 1; bitCount <= 80; ++bitCount) {
            SCOPED_TRACE(testing::Message() << "start bit " << startBit << ", width " << bitCount);
            const size_t last = (startBit + static_cast<uint32_t>(bitCount) - 1) / 8;
            const uint8_t *firstInGuard = open - 1;     // byte 0 ends the page before
            const uint8_t *lastInGuard = open + page - last; // byte `last` starts the page after
            EXPECT_FALSE(platform::completes([&] { quillet().bits2int(firstInGuard, startBit, bitCount); }))
                << "skipped its first byte";
            EXPECT_FALSE(platform::completes([&] { quillet().bits2int(lastInGuard, startBit, bitCount); }))
                << "skipped its last byte";
        }
    platform::release(pages, 3 * page);
}

} // namespace
