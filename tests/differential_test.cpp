// Seeded random differential against the model: every start bit, reader
// widths -3 to 40, writer widths -2 to 34, buffers prefilled with 00, FF or
// random bytes, values with and without bits above the width. Each call runs
// in the guarded fixture, and the whole buffer is compared after each write.
#include "bytes.h"
#include "guarded_buffer.h"
#include "model.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr unsigned readerSeed = 20261222; // each failure names its test's seed
constexpr unsigned writerSeed = 20261223;
constexpr int rounds = 12; // per start bit, width and prefill
constexpr size_t windowBytes = 12;

enum class Prefill { Zeros, Ones, Random };

Bytes prefilled(Prefill prefill, std::mt19937 &random)
{
    if (prefill == Prefill::Zeros)
        return filled(windowBytes, 0x00);
    if (prefill == Prefill::Ones)
        return filled(windowBytes, 0xFF);
    Bytes bytes(windowBytes);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Keeps only the value's low `bitCount` bits, or all when the width is refused.
uint32_t withinWidth(uint32_t value, int32_t bitCount)
{
    return bitCount >= 1 && bitCount < 32 ? value & ((1u << bitCount) - 1) : value;
}

TEST(Differential, ReaderMatchesModel)
{
    std::mt19937 random(readerSeed);
    GuardedBuffer guarded;
    for (uint32_t startBit = 0; startBit < 8; ++startBit)
        for (int32_t bitCount = -3; bitCount <= 40; ++bitCount)
            for (Prefill prefill : {Prefill::Zeros, Prefill::Ones, Prefill::Random})
                for (int round = 0; round < rounds; ++round) {
                    Bytes bytes = prefilled(prefill, random);
                    uint32_t bitOffset = static_cast<uint32_t>(random() % 4) * 8 + startBit;
                    Guard guard = round % 2 ? Guard::Before : Guard::After;
                    std::optional<int32_t> result =
                        guarded.read(quillet(), bytes, bitOffset, bitCount,
                                     model::readable(bitOffset, bitCount), guard);
                    ASSERT_TRUE(result.has_value()) << "seed " << readerSeed << ": " << hex(bytes) << " at "
                                                    << bitOffset << ", width " << bitCount;
                    ASSERT_EQ(*result, model::read(bytes, bitOffset, bitCount))
                        << "seed " << readerSeed << ": " << hex(bytes) << " at " << bitOffset << ", width "
                        << bitCount;
                }
}

TEST(Differential, WriterMatchesModel)
{
    std::mt19937 random(writerSeed);
    GuardedBuffer guarded;
    for (uint32_t startBit = 0; startBit < 8; ++startBit)
        for (int32_t bitCount = -2; bitCount <= 34; ++bitCount)
            for (Prefill prefill : {Prefill::Zeros, Prefill::Ones, Prefill::Random})
                for (int round = 0; round < rounds; ++round) {
                    Bytes before = prefilled(prefill, random);
                    uint32_t bitOffset = static_cast<uint32_t>(random() % 4) * 8 + startBit;
                    uint32_t value = static_cast<uint32_t>(random());
                    if (round % 3 == 0)
                        value = withinWidth(value, bitCount);
                    if (round % 5 == 0) // a tail of zeros, all ones, or a lone bit
                        value = round % 2 ? 0xFFFFFFFF : 1u << (random() % 32);
                    Guard guard = round % 2 ? Guard::Before : Guard::After;
                    std::optional<Bytes> after =
                        guarded.write(quillet(), before, bitOffset, bitCount, value,
                                      model::writable(bitOffset, bitCount, value), guard);
                    Bytes expected = before;
                    model::write(expected, bitOffset, bitCount, value);
                    ASSERT_TRUE(after.has_value()) << "seed " << writerSeed << ": 0x" << std::hex << value
                                                   << std::dec << " at " << bitOffset << ", width "
                                                   << bitCount << " over " << hex(before);
                    ASSERT_EQ(hex(*after), hex(expected))
                        << "seed " << writerSeed << ": 0x" << std::hex << value << std::dec << " at "
                        << bitOffset << ", width " << bitCount << " over " << hex(before);
                }
}

} // namespace
