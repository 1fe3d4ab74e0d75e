// int2bits on worked cases: the bytes afterwards and the bytes it may touch,
// each case run with those bytes flush against a guard page on either side.
#include "bytes.h"
#include "guarded_buffer.h"
#include "model.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr uint32_t allOnes = 0xFFFFFFFF;
// These constants must stay above writeCases and sequences. Namespace-scope objects in one source
// file are initialized in order of definition, so tables placed earlier could copy them before
// they are built.
const Bytes z1 = filled(1, 0x00), z2 = filled(2, 0x00), z4 = filled(4, 0x00), z5 = filled(5, 0x00);
const Bytes f3 = filled(3, 0xFF), f4 = filled(4, 0xFF);

// Offsets count from the most significant bit of the first byte: a 1-bit write of 1 gives 0x80 at
// offset 0 and 0x01 at offset 7. before and after hold the whole buffer, so bytes outside the
// field are checked too.
struct WriteCase {
    Bytes before;
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
    Bytes after;
    // Inclusive byte indexes. The range can be shorter than the field, because a write whose
    // remaining bits are all zero ends at the start byte.
    model::ByteRange mayTouch;
};

using model::none;
using model::only;
using model::span;

// Zero backgrounds show which bits get set, 0xFF backgrounds which get cleared. Writing the 12
// bits 0xABC at offset 0 over FF FF FF ORs 0xAB into the first byte, which stays FF, then stores
// the last nibble as the whole byte 0xC0. That also clears the low four bits of the second byte,
// although they lie outside the field.
const WriteCase writeCases[] = {
    // The start byte is ORed into; later bytes are stored whole.
    {z2, 0, 12, 0xABC, {0xAB, 0xC0}, span(0, 1)},
    {f3, 0, 12, 0xABC, {0xFF, 0xC0, 0xFF}, span(0, 1)},
    {z2, 4, 12, 0xABC, {0x0A, 0xBC}, span(0, 1)},
    {z2, 5, 6, 0x3F, {0x07, 0xE0}, span(0, 1)},
    {z1, 0, 1, 1, {0x80}, only(0)},
    {z1, 7, 1, 1, {0x01}, only(0)},
    {z2, 8, 1, 1, {0x00, 0x80}, only(1)},
    // Bits of the value above the width are dropped.
    {z1, 0, 8, 0x1A5, {0xA5}, only(0)},
    {z1, 1, 3, 0xF, {0x70}, only(0)},
    {z1, 3, 5, allOnes, {0x1F}, only(0)},
    {z4, 0, 32, 0x12345678, {0x12, 0x34, 0x56, 0x78}, span(0, 3)},
    {z5, 4, 32, 0x12345678, {0x01, 0x23, 0x45, 0x67, 0x80}, span(0, 4)},
    {z5, 7, 32, allOnes, {0x01, 0xFF, 0xFF, 0xFF, 0xFE}, span(0, 4)},
    // A tail of zeros stops after the start byte.
    {z4, 0, 32, 0x80000000, {0x80, 0x00, 0x00, 0x00}, only(0)},
    {f4, 0, 32, 0x80000000, f4, only(0)},
    {f4, 0, 32, 0x80000001, {0xFF, 0x00, 0x00, 0x01}, span(0, 3)},
    {f4, 3, 16, 0x8000, f4, only(0)},
    {f4, 3, 16, 0x8001, {0xFF, 0x00, 0x20, 0xFF}, span(0, 2)},
    {z2, 6, 4, 0xC, {0x03, 0x00}, only(0)},
    {z2, 6, 4, 0xF, {0x03, 0xC0}, span(0, 1)},
    {f3, 6, 4, 0xC, f3, only(0)},
    {f3, 6, 4, 0xD, {0xFF, 0x40, 0xFF}, span(0, 1)},
    {z2, 4, 9, 0x1FF, {0x0F, 0xF8}, span(0, 1)},
    {z2, 4, 9, 0x100, {0x08, 0x00}, only(0)},
    // Over other bits: ones in the start byte stay, the tail replaces.
    {{0xC3, 0x3C, 0xC3}, 6, 4, 0, {0xC3, 0x3C, 0xC3}, only(0)},
    {{0xC3, 0x3C, 0xC3}, 6, 4, 5, {0xC3, 0x40, 0xC3}, span(0, 1)},
    {{0xC3, 0x3C, 0xC3}, 6, 4, 0xA, {0xC3, 0x80, 0xC3}, span(0, 1)},
    {filled(4, 0xA5), 12, 12, 0x123, {0xA5, 0xA5, 0x23, 0xA5}, span(1, 2)},
    {filled(4, 0xA5), 12, 12, 0x100, filled(4, 0xA5), only(1)},
    {{0x5A}, 2, 3, 5, {0x7A}, only(0)},
    {z2, 3, 5, 0x1F, {0x1F, 0x00}, only(0)},
    // Widths outside 1 to 32 touch no byte at all.
    {z2, 0, 0, allOnes, z2, none},
    {z2, 13, -1, allOnes, z2, none},
    {z2, 7, 33, allOnes, z2, none},
    {z2, 0, -2, allOnes, z2, none},
    {z2, 30000, INT32_MIN, allOnes, z2, none},
    {z2, 5, INT32_MAX, allOnes, z2, none},
};

TEST(Writer, WorkedCasesTouchOnlyTheirBytes)
{
    GuardedBuffer guarded;
    for (const WriteCase &c : writeCases) {
        // The base set by std::hex sticks to the stream, so std::dec is needed before the offset
        // and width.
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.value << std::dec << " at "
                                        << c.bitOffset << ", width " << c.bitCount << " over "
                                        << hex(c.before));
        // One placement puts a guard page against only one end of the bytes, so each case runs
        // twice to catch strays in both directions.
        for (Guard guard : {Guard::Before, Guard::After}) {
            std::optional<Bytes> after =
                guarded.write(quillet(), c.before, c.bitOffset, c.bitCount, c.value, c.mayTouch, guard);
            // This has to be an ASSERT: an empty optional must not be dereferenced below. A
            // failure therefore ends the whole test and later cases do not run.
            ASSERT_TRUE(after.has_value()) << "touched a byte it must leave alone";
            EXPECT_EQ(hex(*after), hex(c.after));
        }
    }
}

// Holds the model to the same table as the real writer. SequencesOfWrites takes its permitted
// ranges from model::writable, so its verdicts are only as good as this agreement.
TEST(Writer, ModelAgreesWithWorkedCases)
{
    for (const WriteCase &c : writeCases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.value << std::dec << " at "
                                        << c.bitOffset << ", width " << c.bitCount << " over "
                                        << hex(c.before));
        // model::write changes its argument in place, so it works on a copy and the shared table
        // stays intact.
        Bytes after = c.before;
        model::write(after, c.bitOffset, c.bitCount, c.value);
        EXPECT_EQ(hex(after), hex(c.after));
        model::ByteRange range = model::writable(c.bitOffset, c.bitCount, c.value);
        EXPECT_EQ(range.any, c.mayTouch.any);
        // With no byte to touch, first and last carry no meaning and are not compared.
        if (range.any) {
            EXPECT_EQ(range.first, c.mayTouch.first);
            EXPECT_EQ(range.last, c.mayTouch.last);
        }
    }
}

// A field followed by what it reads back as, once written over these bytes.
TEST(Writer, ReadsBackOnlyWhereItsBitsWereClear)
{
    struct ReadBack {
        Bytes before;
        uint32_t bitOffset;
        int32_t bitCount;
        uint32_t value;
        int32_t readsBack;
    };
    // Worked example: 5 is 0101, written in 4 bits at offset 6 over C3 3C. Its upper 01 is ORed
    // into the low bits 11 of 0xC3 and leaves them 11, while its lower 01 replaces the second byte
    // with 0x40. The field then reads 1101, or 0xD. In the first case the tail of zeros is not
    // stored, so all 32 ones remain and read as -1.
    const ReadBack cases[] = {
        {f4, 0, 32, 0x80000000, -1},
        {{0xC3, 0x3C, 0xC3}, 6, 4, 5, 0xD},
        {{0xC3, 0x3C, 0xC3}, 6, 4, 0xA, 0xE},
        {filled(4, 0xA5), 12, 12, 0x123, 0x523},
        {z4, 0, 32, 0x80000001, static_cast<int32_t>(0x80000001)},
    };
    for (const ReadBack &c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.value << " over " << hex(c.before));
        Bytes buffer = c.before;
        quillet().int2bits(buffer.data(), c.bitOffset, c.bitCount, c.value);
        EXPECT_EQ(quillet().bits2int(buffer.data(), c.bitOffset, c.bitCount), c.readsBack);
    }
}

// Successive writes on one buffer: the order of fields and writing a field again.
struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
};

struct WriteSequence {
    const char *what;
    Bytes before;
    std::vector<Field> writes;
    // Runs parallel to writes and needs an entry for each of them, since the test indexes both
    // with the same i.
    std::vector<Bytes> afterEach;
    std::vector<Field> readsBack; // value = what the field reads as at the end
};

// Writing 0xABC at offset 0 stores 0xC0 over the second byte and wipes the 9 already there,
// whereas 0xAB0 has only zeros left after the start byte and the 9 survives. Rewriting 0xABC with
// 0x123 at offset 4 gives 0xB23: the start nibble is A OR 1, the rest is replaced.
const WriteSequence sequences[] = {
    {"ascending order", z2, {{0, 12, 0xABC}, {12, 4, 9}},
     {{0xAB, 0xC0}, {0xAB, 0xC9}}, {{0, 12, 0xABC}, {12, 4, 9}}},
    {"descending order clears the later field", z2, {{12, 4, 9}, {0, 12, 0xABC}},
     {{0x00, 0x09}, {0xAB, 0xC0}}, {{0, 12, 0xABC}, {12, 4, 0}}},
    {"descending order with a tail of zeros", z2, {{12, 4, 9}, {0, 12, 0xAB0}},
     {{0x00, 0x09}, {0xAB, 0x09}}, {{0, 12, 0xAB0}, {12, 4, 9}}},
    {"rewrite with a tail holding a 1", z2, {{4, 12, 0xABC}, {4, 12, 0x123}},
     {{0x0A, 0xBC}, {0x0B, 0x23}}, {{4, 12, 0xB23}}},
    {"rewrite with a tail of zeros", z2, {{4, 12, 0xABC}, {4, 12, 0x100}},
     {{0x0A, 0xBC}, {0x0B, 0xBC}}, {{4, 12, 0xBBC}}},
    {"rewrite with 0", z2, {{4, 12, 0xABC}, {4, 12, 0}},
     {{0x0A, 0xBC}, {0x0A, 0xBC}}, {{4, 12, 0xABC}}},
};

TEST(Writer, SequencesOfWrites)
{
    GuardedBuffer guarded;
    for (const WriteSequence &s : sequences) {
        SCOPED_TRACE(s.what);
        for (Guard guard : {Guard::Before, Guard::After}) {
            // Starts afresh for each guard placement, as leftover bits from the first pass would
            // be ORed into the second.
            Bytes buffer = s.before;
            for (size_t i = 0; i < s.writes.size(); ++i) {
                const Field &w = s.writes[i];
                std::optional<Bytes> after =
                    guarded.write(quillet(), buffer, w.bitOffset, w.bitCount, w.value,
                                  model::writable(w.bitOffset, w.bitCount, w.value), guard);
                ASSERT_TRUE(after.has_value()) << "write " << i << " touched a byte it must leave alone";
                // Carries the result into the next write, whose outcome depends on the bits
                // already present.
                buffer = *after;
                EXPECT_EQ(hex(buffer), hex(s.afterEach[i])) << "after write " << i;
            }
            // Read only after the last write, so a field damaged by a later one is listed with its
            // damaged value. A 12-bit 0xABC is expected back as a positive number, without sign
            // extension.
            for (const Field &r : s.readsBack)
                EXPECT_EQ(quillet().bits2int(buffer.data(), r.bitOffset, r.bitCount),
                          static_cast<int32_t>(r.value))
                    << "field at " << r.bitOffset;
        }
    }
}

} // namespace
