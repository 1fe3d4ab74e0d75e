// Every field of 1 to 32 bits at every start bit 0 to 7 with every value:
// read back from bytes that hold it amid bits all 0, all 1 and random, and
// written over 00 and over FF bytes with random bits above the width in the
// value, the result or every byte of the window compared with a reference.
// Reader widths 0, negative and 33 to 40 and writer widths outside 1 to 32
// get every start bit and a sample of values.
//
//   quillet_exhaustive [--sample N] [--threads N]
//
// --sample N checks N values per width and start bit instead of all of them
// (0, all ones, each single bit, then random ones); --threads N overrides the
// number of threads, by default one per CPU that the process may run on. Progress goes to stderr; the last line on stdout is
// "N calls, 0 divergences", or the first divergence, with a non-zero exit.
//
// The reference is one 64-bit word per window, checked against the
// bit-by-bit model at start-up.
#include "bytes.h"
#include "library.h"
#include "model.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window is 8 bytes taken as one big-endian word: byte 0 is bits 63 to 56.
// Every field starts in byte 1, at bitOffset 8 + start bit, so byte 0 lies
// before it and even a 40-bit read at start bit 7 ends in byte 6.
constexpr uint64_t startByte = 0x00FF000000000000;

uint64_t bigEndian(uint64_t word) // turns a big-endian word around, or back
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    return word;
}

void storeWindow(uint8_t *bytes, uint64_t window)
{
    window = bigEndian(window);
    std::memcpy(bytes, &window, sizeof window);
}

uint64_t loadWindow(const uint8_t *bytes)
{
    uint64_t window;
    std::memcpy(&window, bytes, sizeof window);
    return bigEndian(window);
}

uint64_t lowBits(int32_t width) // width 0 to 32
{
    return (uint64_t{1} << width) - 1;
}

// How far left a field's last bit sits in the window: a value shifted by this
// lies at the field's positions (17 to 55 for widths 1 to 32).
int fieldShift(uint32_t startBit, int32_t width)
{
    return 56 - static_cast<int>(startBit) - width;
}

// A window that holds `value` (below 2^width) as the field at start bit
// `startBit` of byte 1, with every other bit taken from `around`.
inline uint64_t windowHolding(uint32_t value, uint32_t startBit, int32_t width, uint64_t around)
{
    int shift = fieldShift(startBit, width);
    return (around & ~(lowBits(width) << shift)) | uint64_t{value} << shift;
}

// What bits2int gives for the field at start bit `startBit` of byte 1: the
// window with the bytes before the field and its start bit's places shifted
// out at the top, the field's last 32 bits brought down (for widths up to
// 40, which the window holds).
int32_t expectedRead(uint64_t window, uint32_t startBit, int32_t width)
{
    if (width <= 0)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(window << (8 + startBit) >> (64 - width)));
}

// What int2bits leaves in the window by the rules of include/quillet.h, in
// word arithmetic: `startByte` ORed, then `later`, the bytes after it up to
// the field's last, replaced only when the field holds a 1 there.
inline uint64_t expectedWrite(uint64_t before, uint32_t startBit, int32_t width, uint32_t value)
{
    if (width < 1 || width > 32)
        return before;
    uint64_t field = (value & lowBits(width)) << fieldShift(startBit, width);
    uint64_t after = before | (field & startByte);
    if ((field & ~startByte) == 0)
        return after;
    uint32_t lastByte = (startBit + static_cast<uint32_t>(width) + 7) / 8; // 2 to 5
    // Bytes 0 to lastByte, less bytes 0 and 1: the later covered bytes.
    uint64_t later = ~(~uint64_t{0} >> (8 * (lastByte + 1))) & ~uint64_t{0} >> 16;
    return (after & ~later) | (field & later);
}

// Marsaglia's xorshift64: plenty for filler bits, and cheap on 32-bit
// targets too. The seed must not be 0.
struct Random {
    uint64_t state;
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

Bytes bytesOf(uint64_t window)
{
    Bytes bytes(8);
    storeWindow(bytes.data(), window);
    return bytes;
}

std::string hex(uint64_t window)
{
    return ::hex(bytesOf(window)); // the one for byte vectors
}

std::string describeRead(uint64_t window, uint32_t startBit, int32_t width, int32_t expected,
                         int32_t got)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "bits2int(%s, %" PRIu32 ", %" PRId32 ") gave 0x%08" PRIX32 ", expected 0x%08" PRIX32,
                  hex(window).c_str(), 8 + startBit, width, static_cast<uint32_t>(got),
                  static_cast<uint32_t>(expected));
    return text;
}

std::string describeWrite(uint64_t before, uint32_t startBit, int32_t width, uint32_t value,
                          uint64_t expected, uint64_t got)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "int2bits(%s, %" PRIu32 ", %" PRId32 ", 0x%08" PRIX32 ") left %s, expected %s",
                  hex(before).c_str(), 8 + startBit, width, value, hex(got).c_str(),
                  hex(expected).c_str());
    return text;
}

// The reference against the bit-by-bit model at every width -2 to 40 and
// start bit: 64 windows each (all 0, all 1, random), values whose bits after
// the start byte are random, all 0, or all 0 but the last.
bool referenceMatchesModel()
{
    Random random{1};
    for (int32_t width = -2; width <= 40; ++width)
        for (uint32_t startBit = 0; startBit < 8; ++startBit)
            for (int sample = 0; sample < 64; ++sample) {
                uint64_t window = sample == 0 ? 0 : sample == 1 ? ~uint64_t{0} : random.next();
                int32_t expected = expectedRead(window, startBit, width);
                if (model::read(bytesOf(window), 8 + startBit, width) != expected) {
                    std::printf("reference disagrees with the model: bits2int(%s, %" PRIu32
                                ", %" PRId32 ")\n", hex(window).c_str(), 8 + startBit, width);
                    return false;
                }
                uint32_t value = static_cast<uint32_t>(random.next());
                if (width >= 1 && width <= 32) {
                    uint32_t field = static_cast<uint32_t>(value & lowBits(width));
                    uint64_t holding = windowHolding(field, startBit, width, window);
                    if (model::read(bytesOf(holding), 8 + startBit, width) != static_cast<int32_t>(field)) {
                        std::printf("reference disagrees with the model: 0x%08" PRIX32 " in %s\n",
                                    field, hex(holding).c_str());
                        return false;
                    }
                }
                int32_t tail = width - (8 - static_cast<int32_t>(startBit));
                if (sample % 3 == 1 && tail > 0)
                    value &= ~static_cast<uint32_t>(lowBits(std::min(tail, 32))); // tail of zeros
                else if (sample % 3 == 2)
                    value &= 1;
                Bytes bytes = bytesOf(window);
                model::write(bytes, 8 + startBit, width, value);
                if (bytes != bytesOf(expectedWrite(window, startBit, width, value))) {
                    std::printf("reference disagrees with the model: int2bits(%s, %" PRIu32
                                ", %" PRId32 ", 0x%08" PRIX32 ")\n",
                                hex(window).c_str(), 8 + startBit, width, value);
                    return false;
                }
            }
    return true;
}

// One task: values `first` to `first + count - 1` of one width and start bit.
enum class Kind {
    Field,  // width 1 to 32: three reads and two writes per value
    Reader, // reader width outside 1 to 32: one read of a sample window
    Writer, // writer width outside 1 to 32: one write of a sample value
};

struct Task {
    Kind kind;
    int32_t width;
    uint32_t startBit;
    uint64_t first;
    uint64_t count;
    bool sampled; // a sample of the width's values rather than each of them
};

uint64_t callsPerValue(Kind kind)
{
    return kind == Kind::Field ? 5 : 1;
}

constexpr uint64_t taskValues = uint64_t{1} << 20;

// Widths outside 1 to 32 that each function gets; the reader's stop at 40,
// which the window holds.
std::vector<int32_t> outsideWidths(Kind kind)
{
    std::vector<int32_t> widths = {0, -65536, -16777216, INT32_MIN + 1, INT32_MIN};
    for (int32_t width = -1; width >= -40; --width)
        widths.push_back(width);
    for (int32_t width = 33; width <= 40; ++width)
        widths.push_back(width);
    if (kind == Kind::Writer)
        widths.insert(widths.end(), {64, 65536, INT32_MAX});
    return widths;
}

std::vector<Task> makeTasks(uint64_t sample)
{
    std::vector<Task> tasks;
    auto add = [&](Kind kind, int32_t width, uint32_t startBit, uint64_t values, bool sampled) {
        for (uint64_t first = 0; first < values; first += taskValues)
            tasks.push_back({kind, width, startBit, first, std::min(taskValues, values - first), sampled});
    };
    for (Kind kind : {Kind::Reader, Kind::Writer})
        for (int32_t width : outsideWidths(kind))
            for (uint32_t startBit = 0; startBit < 8; ++startBit)
                add(kind, width, startBit, std::min<uint64_t>(sample, 65536), true);
    for (int32_t width = 1; width <= 32; ++width)
        for (uint32_t startBit = 0; startBit < 8; ++startBit)
            add(Kind::Field, width, startBit, std::min(sample, uint64_t{1} << width),
                sample < uint64_t{1} << width);
    return tasks;
}

// The value of index `index` of a width: the index itself when every value
// is checked, else 0, all ones, each single bit and then random values.
template <bool Sampled>
uint32_t valueAt(uint64_t index, int32_t width, Random &random)
{
    if (!Sampled)
        return static_cast<uint32_t>(index);
    uint64_t mask = lowBits(width);
    if (index == 0 || index == 1)
        return static_cast<uint32_t>(mask * index);
    if (index < static_cast<uint64_t>(width) + 2)
        return uint32_t{1} << (index - 2);
    return static_cast<uint32_t>(random.next() & mask);
}

// Runs one task; returns false with `divergence` set at the first mismatch.
// The written windows are compared a batch later than the calls: loading a
// word right after the library's byte stores would stall on every call.
template <bool Sampled>
bool runField(const Task &task, const Exports &library, Random &random, std::string &divergence)
{
    constexpr uint64_t batch = 64;
    constexpr uint64_t prefills[2] = {0, ~uint64_t{0}};
    uint8_t read[8];
    uint8_t written[batch][2][8];
    uint32_t passed[batch];
    const int32_t width = task.width;
    const uint32_t startBit = task.startBit;
    const uint32_t bitOffset = 8 + startBit;

    for (uint64_t first = task.first; first < task.first + task.count; first += batch) {
        uint64_t count = std::min(batch, task.first + task.count - first);
        for (uint64_t j = 0; j < count; ++j) {
            uint32_t value = valueAt<Sampled>(first + j, width, random);
            const uint64_t windows[3] = {windowHolding(value, startBit, width, 0),
                                         windowHolding(value, startBit, width, ~uint64_t{0}),
                                         windowHolding(value, startBit, width, random.next())};
            for (uint64_t window : windows) {
                storeWindow(read, window);
                int32_t got = library.bits2int(read, bitOffset, width);
                if (got != static_cast<int32_t>(value)) [[unlikely]] {
                    divergence = describeRead(window, startBit, width, static_cast<int32_t>(value), got);
                    return false;
                }
            }
            // The value with random bits above the width, which int2bits drops.
            passed[j] = static_cast<uint32_t>(value | random.next() << width);
            for (int i = 0; i < 2; ++i) {
                storeWindow(written[j][i], prefills[i]);
                library.int2bits(written[j][i], bitOffset, width, passed[j]);
            }
        }
        for (uint64_t j = 0; j < count; ++j)
            for (int i = 0; i < 2; ++i) {
                uint64_t got = loadWindow(written[j][i]);
                uint64_t expected = expectedWrite(prefills[i], startBit, width, passed[j]);
                if (got != expected) [[unlikely]] {
                    divergence = describeWrite(prefills[i], startBit, width, passed[j], expected, got);
                    return false;
                }
            }
    }
    return true;
}

// Widths outside 1 to 32: windows all 0, all 1 and random for the reader;
// for the writer random values (the first all ones) over 00, FF and random.
bool runOutside(const Task &task, const Exports &library, Random &random, std::string &divergence)
{
    uint8_t bytes[8];
    const uint32_t bitOffset = 8 + task.startBit;
    for (uint64_t index = task.first; index < task.first + task.count; ++index) {
        uint64_t noise = random.next();
        if (task.kind == Kind::Reader) {
            uint64_t window = index == 0 ? 0 : index == 1 ? ~uint64_t{0} : noise;
            storeWindow(bytes, window);
            int32_t got = library.bits2int(bytes, bitOffset, task.width);
            int32_t expected = expectedRead(window, task.startBit, task.width);
            if (got != expected) {
                divergence = describeRead(window, task.startBit, task.width, expected, got);
                return false;
            }
        } else {
            uint64_t before = index % 3 == 0 ? 0 : index % 3 == 1 ? ~uint64_t{0} : noise;
            uint32_t value = index == 0 ? ~uint32_t{0} : static_cast<uint32_t>(noise >> 32);
            storeWindow(bytes, before);
            library.int2bits(bytes, bitOffset, task.width, value);
            uint64_t got = loadWindow(bytes);
            if (got != before) {
                divergence = describeWrite(before, task.startBit, task.width, value, before, got);
                return false;
            }
        }
    }
    return true;
}

struct Run {
    std::vector<Task> tasks;
    std::atomic<size_t> nextTask{0};
    std::atomic<uint64_t> calls{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    size_t divergentTask = SIZE_MAX; // the earliest task that diverged
    std::string divergence;
};

// Takes tasks in order until none is left or one diverged. Every task before
// a divergent one has been taken already and still runs to its end, so the
// divergence reported is the first in task order, whatever the threads do.
void work(Run &run, const Exports &library)
{
    while (!run.stop) {
        size_t t = run.nextTask++;
        if (t >= run.tasks.size())
            return;
        const Task &task = run.tasks[t];
        Random random{0x9E3779B97F4A7C15 * (t + 1)}; // never 0: the factor is odd
        std::string divergence;
        bool same = task.kind != Kind::Field ? runOutside(task, library, random, divergence)
                  : task.sampled             ? runField<true>(task, library, random, divergence)
                                             : runField<false>(task, library, random, divergence);
        if (!same) {
            std::lock_guard<std::mutex> hold(run.lock);
            if (t < run.divergentTask) {
                run.divergentTask = t;
                run.divergence = divergence;
            }
            run.stop = true;
            return;
        }
        run.calls += task.count * callsPerValue(task.kind);
    }
}

unsigned long long parseCount(const char *text)
{
    char *end = nullptr;
    unsigned long long count = std::strtoull(text, &end, 10);
    if (*text == '\0' || *end != '\0' || count == 0) {
        std::fprintf(stderr, "not a positive count: %s\n", text);
        std::exit(2);
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t sample = UINT64_MAX;
    auto threads = static_cast<unsigned>(platform::usableCpus().size());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc)
            sample = parseCount(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::min(parseCount(argv[++i]), 1024ull));
        else {
            std::fprintf(stderr, "usage: %s [--sample VALUES] [--threads N]\n", argv[0]);
            return 2;
        }
    }
    if (!referenceMatchesModel())
        return 2;

    Run run;
    run.tasks = makeTasks(sample);
    uint64_t total = 0;
    for (const Task &task : run.tasks)
        total += task.count * callsPerValue(task.kind);
    const Exports &library = quillet();
    std::fprintf(stderr, "%" PRIu64 " calls (%s values), %u threads\n", total,
                 sample == UINT64_MAX ? "all" : "sampled", threads);

    auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back(work, std::ref(run), std::cref(library));
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    for (double shown = 0; run.nextTask < run.tasks.size() && !run.stop;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (seconds() - shown < 1)
            continue;
        shown = seconds();
        double done = static_cast<double>(run.calls.load());
        std::fprintf(stderr, "\r%5.1f%%  %.3g calls/s  ", 100 * done / static_cast<double>(total),
                     done / shown);
    }
    for (std::thread &worker : workers)
        worker.join();
    double wall = seconds();
    std::fprintf(stderr, "\r%.1f s, %.3g calls/s, %u threads          \n", wall,
                 static_cast<double>(run.calls.load()) / wall, threads);

    if (run.stop) {
        std::printf("divergence: %s\n", run.divergence.c_str());
        return 1;
    }
    std::printf("%" PRIu64 " calls, 0 divergences\n", run.calls.load());
    return run.calls == total ? 0 : 1;
}
