// The library as a host sees it: looked up by name, unloaded and loaded
// again, called from a thread that predates it and from two threads at once.
// This runs in a process of its own, so that nothing else holds the library.
#include "bytes.h"
#include "library.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Threads that meet at each step: each waits until all have arrived, and
// `last` runs in the last to arrive before any leaves. A thread waiting at a
// std::barrier sleeps in the kernel, and the threads then leave it
// microseconds apart; these spin, so that they leave together, and yield
// after a while, so that a thread whose CPU is busy with others gets to run.
class Barrier {
public:
    explicit Barrier(size_t threads) : threads_(threads) {}

    template <typename Last> void arriveAndWait(Last last)
    {
        uint64_t phase = phase_.load();
        if (arrived_.fetch_add(1) + 1 == threads_) {
            last();
            arrived_ = 0;
            phase_ = phase + 1;
            return;
        }
        for (uint32_t spin = 0; phase_.load() == phase; ++spin)
            if (spin >= 65536)
                std::this_thread::yield();
    }
    void arriveAndWait()
    {
        arriveAndWait([] {});
    }

private:
    const size_t threads_;
    std::atomic<size_t> arrived_{0};
    std::atomic<uint64_t> phase_{0};
};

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

// Two threads, each kept on a CPU of its own, write fields next to each
// other's bytes at the same moment, step after step, and check after each
// step that their fields read back as written. A step lays out runs of 1 to
// 6 bytes, one for each thread in turn and then another for the first, so
// that each thread's fields end next to the other's first byte and start
// after its last. Each thread fills its runs, zeroed, with fields up to the
// run's last bit in ascending order, so that every field must read back as
// written. The threads leave a barrier together, wait a number of calls of
// their own that differs from step to step (so that the fields at the edges
// of the runs meet at every offset), write, and read back after a second
// barrier, when every write of the step is done: a call that rewrote a byte
// of the other thread's, and met that thread's store to it, shows as a field
// that reads back wrong. The steps go on until the threads' writes have
// overlapped in time in enough of them, however the threads are scheduled:
// on a loaded machine that takes more steps, not more luck. The library is
// the one that libraryFile() names: the tests prove this one on a stand-in
// that rewrites the byte after a short field.
TEST(Host, ThreadsWritingNeighbouringBytesLoseNoUpdate)
{
    constexpr size_t threads = 2;
    constexpr size_t layouts = 4096;      // step layouts, used in turn
    constexpr uint64_t overlapped = 2000; // steps in which the threads' writes must have overlapped
    constexpr auto budget = std::chrono::seconds(60);
    const std::vector<unsigned> cpus = platform::usableCpus();
    ASSERT_GE(cpus.size(), threads) << "the threads cannot run at once on the CPUs that this process may use";
    void *library = platform::loadLibrary(libraryFile());
    ASSERT_NE(library, nullptr) << libraryFile();
    const Exports quillet = findExports(library);

    struct Field {
        uint32_t position;
        int32_t bitCount;
        uint32_t value;
    };
    struct Work {
        std::vector<std::pair<uint32_t, uint32_t>> runs; // [first byte, byte after the last)
        std::vector<Field> fields;
        uint32_t delay; // calls before the first write
    };
    // plan[layout][t]: what thread t does in a step of that layout.
    std::vector<std::array<Work, threads>> plan(layouts);
    std::mt19937 random(1);
    uint32_t bytes = 0;
    for (auto &step : plan) {
        uint32_t at = 0;
        for (size_t run = 0; run <= threads; ++run) {
            Work &work = step[run % threads];
            uint32_t end = at + 1 + static_cast<uint32_t>(random() % 6);
            work.runs.emplace_back(at, end);
            for (uint32_t position = at * 8; position < end * 8;) {
                auto bitCount = static_cast<int32_t>(std::min(1 + static_cast<uint32_t>(random() % 32), end * 8 - position));
                work.fields.push_back({position, bitCount, static_cast<uint32_t>(random())});
                position += static_cast<uint32_t>(bitCount);
            }
            at = end;
        }
        for (Work &work : step)
            work.delay = static_cast<uint32_t>(random() % 64);
        bytes = std::max(bytes, at);
    }

    Bytes buffer(bytes, 0);
    // Each thread's progress: 2 * step + 1 while it writes in that step,
    // 2 * step + 2 once it has written; each on a cache line of its own.
    struct alignas(64) Progress {
        std::atomic<uint64_t> value{0};
    };
    std::array<Progress, threads> progress;
    std::array<uint64_t, threads> met{}; // steps in which the thread's writes overlapped the next thread's
    std::array<std::string, threads> lost;
    bool stop = false;
    const auto started = std::chrono::steady_clock::now();
    auto stepDone = [&] {
        stop = std::chrono::steady_clock::now() - started > budget;
        for (size_t t = 0; t < threads; ++t)
            stop = stop || !lost[t].empty();
        stop = stop || std::all_of(met.begin(), met.end(), [](uint64_t steps) { return steps >= overlapped; });
    };
    Barrier start(threads), written(threads);

    auto run = [&](size_t thread) {
        platform::runOnlyOn(cpus[thread == 0 ? 0 : cpus.size() - 1]); // the first CPU and the last
        std::atomic<uint64_t> &mine = progress[thread].value;
        const std::atomic<uint64_t> &next = progress[(thread + 1) % threads].value;
        const uint8_t own = 0x5A;
        for (uint64_t step = 0;; ++step) {
            const Work &work = plan[step % layouts][thread];
            start.arriveAndWait();
            for (uint32_t call = 0; call < work.delay; ++call)
                (void)quillet.bits2int(&own, call % 8, 1);
            mine = 2 * step + 1;
            uint64_t before = next.load();
            for (const Field &field : work.fields)
                quillet.int2bits(buffer.data(), field.position, field.bitCount, field.value);
            // The next thread had not finished its writes when this one began, and had begun them before it finished.
            if (before < 2 * step + 2 && next.load() >= 2 * step + 1)
                ++met[thread];
            mine = 2 * step + 2;
            written.arriveAndWait(stepDone);
            for (const Field &field : work.fields) {
                auto expected = static_cast<int32_t>(field.value & (~0u >> (32 - field.bitCount)));
                int32_t read = quillet.bits2int(buffer.data(), field.position, field.bitCount);
                if (read != expected && lost[thread].empty())
                    lost[thread] = "in step " + std::to_string(step) + " the field of " +
                                   std::to_string(field.bitCount) + " bits at " + std::to_string(field.position) +
                                   " read " + std::to_string(read) + ", written " + std::to_string(expected);
            }
            for (auto [first, end] : work.runs)
                std::fill(buffer.data() + first, buffer.data() + end, uint8_t{0});
            if (stop) // set by the last to reach `written`, read by all after it
                break;
        }
    };
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; ++t)
        running.emplace_back(run, t);
    for (std::thread &t : running)
        t.join();

    bool intact = true;
    for (size_t t = 0; t < threads; ++t)
        if (!lost[t].empty()) {
            ADD_FAILURE() << "thread " << t << " lost an update: " << lost[t];
            intact = false;
        }
    if (intact) { // then the steps ran until enough overlapped, or until the time was up
        for (size_t t = 0; t < threads; ++t)
            EXPECT_GE(met[t], overlapped) << "thread " << t << ": too few steps in which the threads wrote at once";
    }
    EXPECT_TRUE(platform::unloadLibrary(library, libraryFile()));
}

} // namespace
