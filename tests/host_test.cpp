// The library as a host sees it: looked up by name, unloaded and loaded
// again, called from threads that predate it and from many threads at once.
// This runs in a process of its own, so that nothing else holds the library.
#include "bytes.h"
#include "library.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

// A fixed mix of writes then reads whose outcome does not depend on the run.
Bytes exercise(const Exports &library)
{
    Bytes buffer(64, 0);
    uint32_t position = 3;
    for (int32_t bitCount = 1; bitCount <= 32; bitCount += 3) {
        library.int2bits(buffer.data(), position, bitCount, 0x9E3779B9u * static_cast<uint32_t>(bitCount));
        position += static_cast<uint32_t>(bitCount);
    }
    for (uint32_t at = 0; at < 200; at += 9) {
        auto field = static_cast<uint32_t>(library.bits2int(buffer.data(), at, 23));
        for (int shift = 24; shift >= 0; shift -= 8)
            buffer.push_back(static_cast<uint8_t>(field >> shift));
    }
    return buffer;
}

TEST(Host, FindsExactlyTheTwoPlainNames)
{
    void *library = platform::loadLibrary(platform::libraryName);
    ASSERT_NE(library, nullptr) << platform::libraryName;
    EXPECT_NE(platform::findSymbol(library, "bits2int"), nullptr);
    EXPECT_NE(platform::findSymbol(library, "int2bits"), nullptr);
    for (const char *other : {"Bits2Int", "BITS2INT", "_bits2int", "bits2int_", "Int2Bits", "INT2BITS",
                              "_int2bits", "_Z8bits2intPKhji", "_Z8int2bitsPhjij", "bits2int@12",
                              "_bits2int@12", "int2bits@16", "_int2bits@16"})
        EXPECT_EQ(platform::findSymbol(library, other), nullptr) << other;
    EXPECT_TRUE(platform::unloadLibrary(library, platform::libraryName));
}

TEST(Host, ReloadedLibraryGivesIdenticalResults)
{
    void *library = platform::loadLibrary(platform::libraryName);
    ASSERT_NE(library, nullptr);
    Bytes first = exercise(findExports(library));
    ASSERT_TRUE(platform::unloadLibrary(library, platform::libraryName)) << "still loaded";

    library = platform::loadLibrary(platform::libraryName);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(hex(exercise(findExports(library))), hex(first));
    EXPECT_TRUE(platform::unloadLibrary(library, platform::libraryName));
}

TEST(Host, ThreadStartedBeforeLoadGetsRightFirstResult)
{
    std::promise<Exports> loaded;
    std::future<Exports> exports = loaded.get_future();
    std::promise<int32_t> firstResult;
    std::future<int32_t> result = firstResult.get_future();
    std::thread early([&] {
        const Bytes bytes = {0x01, 0x23, 0x45, 0x67, 0x89};
        firstResult.set_value(exports.get().bits2int(bytes.data(), 7, 32));
    });

    void *library = platform::loadLibrary(platform::libraryName);
    ASSERT_NE(library, nullptr);
    loaded.set_value(findExports(library));
    EXPECT_EQ(result.get(), static_cast<int32_t>(0x91A2B3C4));
    early.join();
    EXPECT_TRUE(platform::unloadLibrary(library, platform::libraryName));
}

// Eight threads pack and unpack fields in one buffer, all at once. The bytes
// are dealt to the threads in runs of 1 to 6, round robin, and each thread
// fills each of its runs with fields up to the run's last bit, so that most
// fields lie next to a byte of another thread; it packs its runs again and
// again, reading each field back, so that a call that rewrote a neighbour's
// byte would lose that thread's update. The outcome must equal the same
// calls made one after another. The library is the one that libraryFile()
// names: the tests prove this one on a stand-in that rewrites the byte after
// a short field.
TEST(Host, ThreadsOnDisjointBytesMatchSerialCalls)
{
    constexpr size_t threads = 8;
    constexpr uint32_t bytes = 1024;
    constexpr int rounds = 1000;
    void *library = platform::loadLibrary(libraryFile());
    ASSERT_NE(library, nullptr) << libraryFile();
    const Exports quillet = findExports(library);

    // Each thread's runs, as [first byte, byte after the last).
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs(threads);
    std::mt19937 dealer(1);
    for (uint32_t at = 0, thread = 0; at < bytes; thread = (thread + 1) % threads) {
        uint32_t end = std::min(bytes, at + 1 + static_cast<uint32_t>(dealer() % 6));
        runs[thread].emplace_back(at, end);
        at = end;
    }
    auto work = [&](uint8_t *buffer, size_t thread, std::vector<int32_t> &reads) {
        std::mt19937 random(static_cast<unsigned>(thread));
        for (int round = 0; round < rounds; ++round)
            for (auto [first, end] : runs[thread]) {
                std::fill(buffer + first, buffer + end, uint8_t{0});
                for (uint32_t position = first * 8; position < end * 8;) {
                    auto bitCount = static_cast<int32_t>(std::min(1 + static_cast<uint32_t>(random() % 32), end * 8 - position));
                    quillet.int2bits(buffer, position, bitCount, static_cast<uint32_t>(random()));
                    reads.push_back(quillet.bits2int(buffer, position, bitCount));
                    position += static_cast<uint32_t>(bitCount);
                }
            }
    };

    Bytes serial(bytes, 0), parallel(bytes, 0);
    std::vector<std::vector<int32_t>> serialReads(threads), parallelReads(threads);
    for (size_t t = 0; t < threads; ++t)
        work(serial.data(), t, serialReads[t]);
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; ++t)
        running.emplace_back(work, parallel.data(), t, std::ref(parallelReads[t]));
    for (std::thread &t : running)
        t.join();

    EXPECT_TRUE(parallel == serial) << "the buffers differ";
    for (size_t t = 0; t < threads; ++t)
        EXPECT_TRUE(parallelReads[t] == serialReads[t]) << "thread " << t << " read back other fields";
    EXPECT_TRUE(platform::unloadLibrary(library, libraryFile()));
}

} // namespace
