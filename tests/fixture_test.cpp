// The guard-page fixture itself: it must report every access one byte past
// the open bytes on either side, and no access inside them. Without this a
// fixture that cannot fail would let every guarded test pass.
#include "guarded_buffer.h"
#include "model.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

namespace {

using platform::Access;

enum class Where { ByteBefore, FirstByte, LastByte, ByteAfter };
enum class Op { Read, Write };

struct Touch {
    Where where;
    Op op;
    Access open; // of the page between the two inaccessible ones
    bool faults;
};

const Touch touches[] = {
    {Where::ByteBefore, Op::Read, Access::ReadWrite, true},
    {Where::FirstByte, Op::Read, Access::Read, false},
    {Where::LastByte, Op::Read, Access::Read, false},
    {Where::ByteAfter, Op::Read, Access::ReadWrite, true},
    {Where::ByteBefore, Op::Write, Access::ReadWrite, true},
    {Where::FirstByte, Op::Write, Access::ReadWrite, false},
    {Where::LastByte, Op::Write, Access::ReadWrite, false},
    {Where::ByteAfter, Op::Write, Access::ReadWrite, true},
    {Where::FirstByte, Op::Write, Access::Read, true},
    {Where::LastByte, Op::Write, Access::Read, true},
};

// One volatile access to one byte, so that the compiler keeps it. The cases
// alternate between faults and none, so a fault that left the catcher unable
// to catch the next one shows too.
TEST(Fixture, ReportsOneByteIntoEitherGuardPage)
{
    const size_t page = platform::pageSize();
    auto *pages = static_cast<uint8_t *>(platform::reserve(3 * page));
    uint8_t *open = pages + page;
    for (const Touch &t : touches) {
        const ptrdiff_t at = t.where == Where::ByteBefore  ? -1
                           : t.where == Where::FirstByte ? 0
                           : t.where == Where::LastByte  ? static_cast<ptrdiff_t>(page) - 1
                                                         : static_cast<ptrdiff_t>(page);
        SCOPED_TRACE(testing::Message() << (t.op == Op::Read ? "read" : "write") << " at " << at
                                        << (t.open == Access::Read ? " of a read-only page" : ""));
        platform::setAccess(open, page, t.open);
        volatile uint8_t *byte = open + at;
        bool completed = t.op == Op::Read ? platform::completes([byte] { (void)*byte; })
                                          : platform::completes([byte] { *byte = 0x5A; });
        EXPECT_EQ(completed, !t.faults);
    }
    platform::release(pages, 3 * page);
}

// Stand-ins for the library with its signatures: each touches the bytes its
// field covers, as a correct call may, and some also one byte beyond them.
// They prove that GuardedBuffer's whole path, placing the bytes flush against
// the guard, calling through Exports and reporting, catches a stray byte.
const volatile uint8_t *byteAt(const uint8_t *buffer, size_t index, ptrdiff_t beyond)
{
    return buffer + static_cast<ptrdiff_t>(index) + beyond;
}

int32_t QUILLET_CALL readsItsBytes(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    model::ByteRange covered = model::readable(bitOffset, bitCount);
    for (size_t i = covered.first; covered.any && i <= covered.last; ++i)
        (void)*byteAt(buffer, i, 0);
    return 0;
}

int32_t QUILLET_CALL alsoReadsByteAfter(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    (void)*byteAt(buffer, model::readable(bitOffset, bitCount).last, 1);
    return readsItsBytes(buffer, bitOffset, bitCount);
}

int32_t QUILLET_CALL alsoReadsByteBefore(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    (void)*byteAt(buffer, model::readable(bitOffset, bitCount).first, -1);
    return readsItsBytes(buffer, bitOffset, bitCount);
}

int32_t QUILLET_CALL writesItsFirstByte(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    auto *first = const_cast<volatile uint8_t *>(byteAt(buffer, bitOffset / 8, 0));
    *first = *first;
    return readsItsBytes(buffer, bitOffset, bitCount);
}

// The writer's stand-ins rewrite every byte the field covers with its own
// value, as a field whose tail holds a 1 may.
void QUILLET_CALL writesItsBytes(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t)
{
    model::ByteRange covered = model::readable(bitOffset, bitCount);
    for (size_t i = covered.first; covered.any && i <= covered.last; ++i) {
        auto *byte = const_cast<volatile uint8_t *>(byteAt(buffer, i, 0));
        *byte = *byte;
    }
}

void QUILLET_CALL alsoReadsByteAfter(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    writesItsBytes(buffer, bitOffset, bitCount, value);
    (void)*byteAt(buffer, model::readable(bitOffset, bitCount).last, 1);
}

void QUILLET_CALL alsoWritesByteAfter(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    writesItsBytes(buffer, bitOffset, bitCount, value);
    *const_cast<volatile uint8_t *>(byteAt(buffer, model::readable(bitOffset, bitCount).last, 1)) = 0;
}

void QUILLET_CALL alsoWritesByteBefore(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    *const_cast<volatile uint8_t *>(byteAt(buffer, bitOffset / 8, -1)) = 0;
    writesItsBytes(buffer, bitOffset, bitCount, value);
}

// For widths that must touch nothing: one stand-in that keeps to that, and
// one that touches the start byte whatever the width.
int32_t QUILLET_CALL readsNothing(const uint8_t *, uint32_t, int32_t)
{
    return 0;
}

int32_t QUILLET_CALL readsItsStartByte(const uint8_t *buffer, uint32_t bitOffset, int32_t)
{
    return *byteAt(buffer, bitOffset / 8, 0);
}

void QUILLET_CALL writesNothing(uint8_t *, uint32_t, int32_t, uint32_t)
{
}

void QUILLET_CALL writesItsStartByte(uint8_t *buffer, uint32_t bitOffset, int32_t, uint32_t)
{
    auto *first = const_cast<volatile uint8_t *>(byteAt(buffer, bitOffset / 8, 0));
    *first = *first;
}

struct StandIn {
    const char *what;
    Exports library;
    bool faultsBefore; // with the guard before the field's bytes
    bool faultsAfter;
};

struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
};

const Field fields[] = {{0, 1}, {7, 1}, {5, 12}, {7, 32}, {8, 32}};
const std::vector<uint8_t> caseBytes(8, 0xA5);

// call(guard) runs one guarded call and tells whether it completed: with the
// guard before and then after the bytes, it must fail exactly on the sides
// where the stand-in strays.
template <class Call>
void expectFaultsWhereItStrays(const StandIn &s, Call call)
{
    EXPECT_EQ(call(Guard::Before), !s.faultsBefore);
    EXPECT_EQ(call(Guard::After), !s.faultsAfter);
}

TEST(Fixture, GuardedReadReportsAStrayByte)
{
    const StandIn readers[] = {
        {"reads its bytes", {readsItsBytes, nullptr}, false, false},
        {"also reads the byte after", {alsoReadsByteAfter, nullptr}, false, true},
        {"also reads the byte before", {alsoReadsByteBefore, nullptr}, true, false},
        {"writes its first byte", {writesItsFirstByte, nullptr}, true, true},
    };
    GuardedBuffer guarded;
    for (const StandIn &s : readers)
        for (const Field &f : fields) {
            SCOPED_TRACE(testing::Message() << s.what << ", at " << f.bitOffset << ", width " << f.bitCount);
            model::ByteRange range = model::readable(f.bitOffset, f.bitCount);
            expectFaultsWhereItStrays(s, [&](Guard guard) {
                return guarded.read(s.library, caseBytes, f.bitOffset, f.bitCount, range, guard).has_value();
            });
        }
}

TEST(Fixture, GuardedWriteReportsAStrayByte)
{
    const StandIn writers[] = {
        {"writes its bytes", {nullptr, writesItsBytes}, false, false},
        {"also reads the byte after", {nullptr, alsoReadsByteAfter}, false, true},
        {"also writes the byte after", {nullptr, alsoWritesByteAfter}, false, true},
        {"also writes the byte before", {nullptr, alsoWritesByteBefore}, true, false},
    };
    GuardedBuffer guarded;
    for (const StandIn &s : writers)
        for (const Field &f : fields) {
            SCOPED_TRACE(testing::Message() << s.what << ", at " << f.bitOffset << ", width " << f.bitCount);
            model::ByteRange range = model::writable(f.bitOffset, f.bitCount, 0xFFFFFFFF);
            expectFaultsWhereItStrays(s, [&](Guard guard) {
                return guarded.write(s.library, caseBytes, f.bitOffset, f.bitCount, 0xFFFFFFFF, range, guard)
                    .has_value();
            });
        }
}

// A range of no byte leaves every byte inaccessible, on either side.
TEST(Fixture, GuardedCallsWithNoByteReportAnyByte)
{
    const StandIn standIns[] = {
        {"reads nothing", {readsNothing, writesNothing}, false, false},
        {"touches its start byte", {readsItsStartByte, writesItsStartByte}, true, true},
    };
    const Field refused[] = {{0, 0}, {13, -1}, {7, 33}, {8, INT32_MIN}};
    GuardedBuffer guarded;
    for (const StandIn &s : standIns)
        for (const Field &f : refused) {
            SCOPED_TRACE(testing::Message() << s.what << ", at " << f.bitOffset << ", width " << f.bitCount);
            expectFaultsWhereItStrays(s, [&](Guard guard) {
                return guarded.read(s.library, caseBytes, f.bitOffset, f.bitCount, model::none, guard).has_value();
            });
            expectFaultsWhereItStrays(s, [&](Guard guard) {
                return guarded.write(s.library, caseBytes, f.bitOffset, f.bitCount, 0xFFFFFFFF, model::none, guard)
                    .has_value();
            });
        }
}

} // namespace
