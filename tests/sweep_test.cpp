// An exhaustive sweep: every start bit, reader widths -2 to 40 and writer
// widths -2 to 34, a fixed set of values and prefills, result and every byte
// against the model; a sample of it also runs in the guarded fixture.
#include "bytes.h"
#include "guarded_buffer.h"
#include "model.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Two bytes more than the widest field needs, so a writer that runs a little past its field
// changes bytes that the comparison still covers. Being a multiple of 4, it also holds a 32-bit
// value's bytes exactly twice.
constexpr size_t bufferBytes = 8; // start bit 7 + 40 bits fit in 6

std::vector<uint32_t> sweepValues()
{
    // 1 comes up again as the loop's bit 0, which only repeats some cases. Each single-bit value
    // shows where that one bit lands.
    std::vector<uint32_t> values = {0, 1, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA};
    for (int bit = 0; bit < 32; ++bit)
        values.push_back(1u << bit);
    // The seed is fixed and the standard defines mt19937's output, so a failing case comes back on
    // the next run.
    std::mt19937 random(32);
    for (int i = 0; i < 4; ++i)
        values.push_back(static_cast<uint32_t>(random()));
    return values;
}

std::vector<Bytes> sweepPrefills()
{
    // Zeros reveal a bit wrongly set outside the field, ones a bit wrongly cleared; 0xA5 and 0x5A
    // are complements, so between them each bit position is tried both ways.
    std::vector<Bytes> prefills = {filled(bufferBytes, 0x00), filled(bufferBytes, 0xFF),
                                   filled(bufferBytes, 0xA5), filled(bufferBytes, 0x5A)};
    std::mt19937 random(8);
    Bytes noise(bufferBytes);
    for (uint8_t &byte : noise)
        byte = static_cast<uint8_t>(random());
    prefills.push_back(noise);
    return prefills;
}

// The reader sees each prefill and each value's bytes repeated across the buffer.
std::vector<Bytes> readerBuffers()
{
    std::vector<Bytes> buffers = sweepPrefills();
    for (uint32_t value : sweepValues()) {
        Bytes bytes(bufferBytes);
        // Most significant byte first: value 1 gives 00 00 00 01 00 00 00 01.
        for (size_t i = 0; i < bufferBytes; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * (i % 4)));
        buffers.push_back(bytes);
    }
    return buffers;
}

TEST(Sweep, Reader)
{
    GuardedBuffer guarded;
    size_t call = 0;
    for (const Bytes &bytes : readerBuffers())
        for (uint32_t startBit = 0; startBit < 8; ++startBit)
            for (int32_t bitCount = -2; bitCount <= 40; ++bitCount, ++call) {
                int32_t expected = model::read(bytes, startBit, bitCount);
                ASSERT_EQ(quillet().bits2int(bytes.data(), startBit, bitCount), expected)
                    << hex(bytes) << " at " << startBit << ", width " << bitCount;
                // The loop header advances call, so this continue still counts. A row has 43
                // widths, which 5 does not divide, so the sample shifts to other widths from row
                // to row.
                if (call % 5 != 0)
                    continue;
                // The stride must stay odd: calls 0, 5, 10 alternate After, Before, After, while
                // an even stride would only ever choose After.
                Guard guard = call % 2 ? Guard::Before : Guard::After;
                // An empty optional, the result of a fault, never equals a number, so this one
                // comparison catches both a stray read and a wrong result.
                ASSERT_EQ(guarded.read(quillet(), bytes, startBit, bitCount,
                                       model::readable(startBit, bitCount), guard),
                          expected)
                    << hex(bytes) << " at " << startBit << ", width " << bitCount << ", guarded";
            }
}

TEST(Sweep, Writer)
{
    GuardedBuffer guarded;
    size_t call = 0;
    const std::vector<uint32_t> values = sweepValues();
    for (const Bytes &before : sweepPrefills())
        for (uint32_t value : values)
            for (uint32_t startBit = 0; startBit < 8; ++startBit)
                for (int32_t bitCount = -2; bitCount <= 34; ++bitCount, ++call) {
                    Bytes expected = before;
                    model::write(expected, startBit, bitCount, value);
                    Bytes after = before;
                    quillet().int2bits(after.data(), startBit, bitCount, value);
                    // Whole buffers are compared, so a changed bit outside the field fails as
                    // well.
                    ASSERT_EQ(hex(after), hex(expected)) << "0x" << std::hex << value << std::dec << " at "
                                                         << startBit << ", width " << bitCount
                                                         << " over " << hex(before);
                    if (call % 7 != 0)
                        continue;
                    Guard guard = call % 2 ? Guard::Before : Guard::After;
                    std::optional<Bytes> guardedAfter =
                        guarded.write(quillet(), before, startBit, bitCount, value,
                                      model::writable(startBit, bitCount, value), guard);
                    // Must come before the dereference below; a failed ASSERT leaves the test.
                    ASSERT_TRUE(guardedAfter.has_value())
                        << "0x" << std::hex << value << std::dec << " at " << startBit << ", width "
                        << bitCount << " over " << hex(before) << " touched a byte it must leave alone";
                    ASSERT_EQ(hex(*guardedAfter), hex(expected));
                }
}

} // namespace
