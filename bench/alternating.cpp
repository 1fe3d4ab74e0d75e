// Times the library against other builds of the same two functions in one
// process, passes of every comparator alternating, so that a busy moment or
// a change of clock speed weighs on all of them alike; each comparator's
// figure is its median pass. The comparators:
//
//   quillet   the library, loaded as a host loads it
//   twin      a copy of the file named before it, loaded as a module of its
//             own: identical code, so any difference between the two is the
//             timer's own (bench/report holds it to 3 %)
//   floor     the call floor (bench/floor.cpp)
//   baseline  the library built from an earlier commit
//   linked    the library linked into this program (with a static library
//             of the C++ and link-time optimisation, its calls are inlined)
//   gstreamer GStreamer's inline unchecked GstBitReader and GstBitWriter
//   inline    quillet_inline.h's functions in this program's loops
//   inline_clang, gstreamer_clang
//             the same compiled by Clang (bench/compiled_in.h)
//
// The loaded ones are the files named on the command line, the others are
// compiled in when the build has them. A loaded library is called from
// one of four slots, each a set of loops of its own, and the libraries take
// turns in the slots from round to round: how fast a call runs depends on
// where the calling loop and the called function lie relative to each other
// (the branch predictor's tables are indexed by address), and one pairing of
// two identical copies measured 1.26 apart on i386 and others switch between
// a fast and a slow state for seconds; in turns, every library is timed
// from every slot. Prints one line per scenario and comparator: the
// scenario, the comparator, ns per field.
//
// The median pass, not the fastest: a loop round a call runs in a slow
// state most of the time and now and then, at moments and places that
// nothing in the program decides, in a fast one (on an AMD Zen 5 the call
// floor took 1.6 or 1.15 ns), so that the fastest pass of one comparator
// caught the fast state in some processes and not in others, and two copies
// of one library measured up to 9 % apart in every process. The median
// pass is the common state's for every comparator.
//
//     quillet_alternating floor=FILE [quillet=FILE [twin=FILE]] [baseline=FILE]
#include "compiled_in.h"
#include "header.h"
#include "inputs.h"
#include "quillet.h"

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <time.h>
#endif

#ifdef QUILLET_BENCH_GSTREAMER
#  include <gst/base/gstbitreader.h>
#  include <gst/base/gstbitwriter.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

// The widths of the rows by width; the reader's alone go past 32.
constexpr int32_t setWidths[] = {1, 8, 9, 16, 17, 24, 25, 32, 33, 64, 1000};
constexpr int setCount = 1 + sizeof setWidths / sizeof setWidths[0]; // the header, then each width
constexpr int packSetCount = 1 + 8;                                     // widths up to 32

// The fields of bench.cpp, and the sets of the extra rows: the header's
// fields repeated, and fields of one width, each back to back over 60 KB
// (each field starts where the previous one ended); and the values of the
// fixed headers' fields, 1500 headers over the same 60 KB. Every sequential
// field is read from zeros (what a read costs does not depend on the bytes)
// and packed into packTarget.
struct Inputs : Fields {
    std::vector<uint8_t> packed = std::vector<uint8_t>(sequentialBytes, 0);
    std::vector<uint8_t> packTarget = std::vector<uint8_t>(sequentialBytes, 0); // what the pack writes
    std::vector<uint8_t> writeTarget = randomBuffer;                           // what random writes change
    std::vector<Field> sets[setCount];
    static constexpr size_t headers = sequentialBytes / header::bytes;
    std::vector<uint32_t> headerValues;

    Inputs()
    {
        std::mt19937 random(2);
        auto fill = [&](std::vector<Field> &set, const int32_t *widths, size_t count) {
            for (uint32_t position = 0, i = 0;; i = (i + 1) % static_cast<uint32_t>(count)) {
                int32_t width = widths[i];
                if (position + static_cast<uint32_t>(width) > sequentialBytes * 8)
                    break;
                set.push_back({position, width, static_cast<uint32_t>(random())});
                position += static_cast<uint32_t>(width);
            }
        };
        fill(sets[0], header::widths, header::fieldCount);
        for (int s = 1; s < setCount; ++s)
            fill(sets[s], &setWidths[s - 1], 1);
        for (size_t i = 0; i < headers * header::fieldCount; ++i)
            headerValues.push_back(static_cast<uint32_t>(random()));
    }
};

Inputs inputs;

// The four scenarios of one comparator. Api has static read and write with
// the library's signatures.
template <class Api>
struct Scenarios {
    __attribute__((noinline)) static uint32_t randomReads()
    {
        uint32_t sum = 0;
        for (const Field &f : inputs.randomFields)
            sum += static_cast<uint32_t>(Api::read(inputs.randomBuffer.data(), f.bitOffset, f.bitCount));
        return sum;
    }
    __attribute__((noinline)) static uint32_t sequentialUnpack()
    {
        uint32_t sum = 0;
        for (const Field &f : inputs.sequentialFields)
            sum += static_cast<uint32_t>(Api::read(inputs.packed.data(), f.bitOffset, f.bitCount));
        return sum;
    }
    // The same fields into the same buffer on every pass: the writer's work
    // does not depend on the bytes already there.
    __attribute__((noinline)) static uint32_t sequentialPack()
    {
        for (const Field &f : inputs.sequentialFields)
            Api::write(inputs.packTarget.data(), f.bitOffset, f.bitCount, f.value);
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
    __attribute__((noinline)) static uint32_t randomWrites()
    {
        for (const Field &f : inputs.randomFields)
            Api::write(inputs.writeTarget.data(), f.bitOffset, f.bitCount, f.value);
        return inputs.writeTarget[inputs.writeTarget.size() / 2];
    }
    // The sequential pack as a caller that builds a fresh message does it:
    // the buffer cleared first, within the pass.
    __attribute__((noinline)) static uint32_t sequentialPackReset()
    {
        std::memset(inputs.packTarget.data(), 0, inputs.packTarget.size());
        return sequentialPack();
    }
    // The fixed headers, constant offsets and widths.
    __attribute__((noinline)) static uint32_t headerReadFixed()
    {
        return header::read<Api>(inputs.packed.data(), inputs.headers);
    }
    __attribute__((noinline)) static uint32_t headerPackFixed()
    {
        header::pack<Api>(inputs.packTarget.data(), inputs.headers, inputs.headerValues.data());
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
};

// The rows of one set of fields for one comparator.
template <class Api, int Set>
struct SetScenarios {
    __attribute__((noinline)) static uint32_t read()
    {
        uint32_t sum = 0;
        for (const Field &f : inputs.sets[Set])
            sum += static_cast<uint32_t>(Api::read(inputs.packed.data(), f.bitOffset, f.bitCount));
        return sum;
    }
    __attribute__((noinline)) static uint32_t pack()
    {
        for (const Field &f : inputs.sets[Set])
            Api::write(inputs.packTarget.data(), f.bitOffset, f.bitCount, f.value);
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
};

// The call sites of loaded libraries: slot Id's loops call through its
// pointers, which main points at a library before each pass.
template <int Id>
struct Slot {
    static inline Bits2Int readFunction;
    static inline Int2Bits writeFunction;
    static int32_t read(const uint8_t *b, uint32_t o, int32_t c) { return readFunction(b, o, c); }
    static void write(uint8_t *b, uint32_t o, int32_t c, uint32_t v) { writeFunction(b, o, c, v); }
};
constexpr int slotCount = 4; // as many as libraries can be named
Bits2Int *const slotReads[slotCount] = {&Slot<0>::readFunction, &Slot<1>::readFunction, &Slot<2>::readFunction,
                                         &Slot<3>::readFunction};
Int2Bits *const slotWrites[slotCount] = {&Slot<0>::writeFunction, &Slot<1>::writeFunction,
                                          &Slot<2>::writeFunction, &Slot<3>::writeFunction};

// Loads FILE and its two functions into READ and WRITE; false, having said
// why, on failure.
bool load(const char *file, const char *readName, const char *writeName, Bits2Int &read, Int2Bits &write)
{
#ifdef _WIN32
    HMODULE module = LoadLibraryA(file);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", file, GetLastError());
        return false;
    }
    read = reinterpret_cast<Bits2Int>(reinterpret_cast<void *>(GetProcAddress(module, readName)));
    write = reinterpret_cast<Int2Bits>(reinterpret_cast<void *>(GetProcAddress(module, writeName)));
#else
    void *module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", file, dlerror());
        return false;
    }
    read = reinterpret_cast<Bits2Int>(dlsym(module, readName));
    write = reinterpret_cast<Int2Bits>(dlsym(module, writeName));
#endif
    if (read == nullptr || write == nullptr) {
        std::fprintf(stderr, "%s lacks %s or %s\n", file, readName, writeName);
        return false;
    }
    return true;
}

#ifdef QUILLET_BENCH_LINKED
struct Linked {
    static int32_t read(const uint8_t *b, uint32_t o, int32_t c) { return bits2int(b, o, c); }
    static void write(uint8_t *b, uint32_t o, int32_t c, uint32_t v) { int2bits(b, o, c, v); }
};
#endif

// The comparators compiled in: this build's compiler's, then Clang's.
#ifdef QUILLET_BENCH_CLANG
const CompiledIn compiled[] = {compiledIn(), compiledInClang()};
#else
const CompiledIn compiled[] = {compiledIn()};
#endif

// quillet_inline.h's functions compiled by compiler C, in loops of their
// own over the fields of every row.
template <int C>
struct Compiled {
    __attribute__((noinline)) static uint32_t randomReads()
    {
        return compiled[C].read(inputs.randomBuffer.data(), inputs.randomFields.data(), inputs.randomFields.size());
    }
    __attribute__((noinline)) static uint32_t sequentialUnpack()
    {
        return compiled[C].read(inputs.packed.data(), inputs.sequentialFields.data(), inputs.sequentialFields.size());
    }
    __attribute__((noinline)) static uint32_t sequentialPack()
    {
        compiled[C].pack(inputs.packTarget.data(), inputs.sequentialFields.data(), inputs.sequentialFields.size());
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
    __attribute__((noinline)) static uint32_t randomWrites()
    {
        compiled[C].pack(inputs.writeTarget.data(), inputs.randomFields.data(), inputs.randomFields.size());
        return inputs.writeTarget[inputs.writeTarget.size() / 2];
    }
    __attribute__((noinline)) static uint32_t sequentialPackReset()
    {
        std::memset(inputs.packTarget.data(), 0, inputs.packTarget.size());
        return sequentialPack();
    }
    __attribute__((noinline)) static uint32_t headerReadFixed()
    {
        return compiled[C].headerRead(inputs.packed.data(), inputs.headers);
    }
    __attribute__((noinline)) static uint32_t headerPackFixed()
    {
        compiled[C].headerPack(inputs.packTarget.data(), inputs.headers, inputs.headerValues.data());
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
    template <int Set>
    struct Sets {
        __attribute__((noinline)) static uint32_t read()
        {
            return compiled[C].read(inputs.packed.data(), inputs.sets[Set].data(), inputs.sets[Set].size());
        }
        __attribute__((noinline)) static uint32_t pack()
        {
            compiled[C].pack(inputs.packTarget.data(), inputs.sets[Set].data(), inputs.sets[Set].size());
            return inputs.packTarget[inputs.packTarget.size() / 2];
        }
    };
};

#ifdef QUILLET_BENCH_GSTREAMER
// GstBitReader and GstBitWriter as a program that trusts its positions uses
// them: the header's inline unchecked functions, the reader placed by its
// public fields. GStreamer has no writer that clears a field's bits, so it
// has no random writes; its pack ORs into the zeros like quillet's.
struct Gst {
    __attribute__((noinline)) static uint32_t randomReads()
    {
        GstBitReader reader = GST_BIT_READER_INIT(inputs.randomBuffer.data(),
                                                  static_cast<guint>(inputs.randomBuffer.size()));
        uint32_t sum = 0;
        for (const Field &f : inputs.randomFields) {
            reader.byte = f.bitOffset >> 3;
            reader.bit = f.bitOffset & 7;
            sum += gst_bit_reader_get_bits_uint32_unchecked(&reader, static_cast<guint>(f.bitCount));
        }
        return sum;
    }
    __attribute__((noinline)) static uint32_t sequentialUnpack()
    {
        GstBitReader reader = GST_BIT_READER_INIT(inputs.packed.data(), static_cast<guint>(inputs.packed.size()));
        uint32_t sum = 0;
        for (const Field &f : inputs.sequentialFields)
            sum += gst_bit_reader_get_bits_uint32_unchecked(&reader, static_cast<guint>(f.bitCount));
        return sum;
    }
    __attribute__((noinline)) static uint32_t sequentialPack()
    {
        GstBitWriter writer;
        gst_bit_writer_init_with_data(&writer, inputs.packTarget.data(),
                                      static_cast<guint>(inputs.packTarget.size()), FALSE);
        for (const Field &f : inputs.sequentialFields)
            gst_bit_writer_put_bits_uint32_unchecked(&writer, f.value, static_cast<guint>(f.bitCount));
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
    static constexpr uint32_t (*randomWrites)() = nullptr;
    __attribute__((noinline)) static uint32_t sequentialPackReset()
    {
        std::memset(inputs.packTarget.data(), 0, inputs.packTarget.size());
        return sequentialPack();
    }
    __attribute__((noinline)) static uint32_t headerReadFixed()
    {
        return compiled[0].gstHeaderRead(inputs.packed.data(), inputs.headers);
    }
    __attribute__((noinline)) static uint32_t headerPackFixed()
    {
        compiled[0].gstHeaderPack(inputs.packTarget.data(), inputs.headers, inputs.headerValues.data());
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
};

// GStreamer over one set of fields: its reader has no fields above 64 bits.
template <int Set>
struct GstSet {
    __attribute__((noinline)) static uint32_t readUpTo64()
    {
        GstBitReader reader;
        gst_bit_reader_init(&reader, inputs.packed.data(), static_cast<guint>(inputs.packed.size()));
        uint32_t sum = 0;
        for (const Field &f : inputs.sets[Set])
            sum += f.bitCount <= 32
                       ? gst_bit_reader_get_bits_uint32_unchecked(&reader, static_cast<guint>(f.bitCount))
                       : static_cast<uint32_t>(
                             gst_bit_reader_get_bits_uint64_unchecked(&reader, static_cast<guint>(f.bitCount)));
        return sum;
    }
    static constexpr uint32_t (*read)() = Set == setCount - 1 ? nullptr : readUpTo64;
    __attribute__((noinline)) static uint32_t pack()
    {
        GstBitWriter writer;
        gst_bit_writer_init_with_data(&writer, inputs.packTarget.data(),
                                      static_cast<guint>(inputs.packTarget.size()), FALSE);
        for (const Field &f : inputs.sets[Set])
            gst_bit_writer_put_bits_uint32_unchecked(&writer, f.value, static_cast<guint>(f.bitCount));
        return inputs.packTarget[inputs.packTarget.size() / 2];
    }
};
#endif

// The four scenarios of bench.cpp, the sequential pack with its reset, the
// fixed headers read and packed, then the header's fields at run-time
// positions read and packed and the reads and packs of each width.
constexpr int scenarioCount = 7 + setCount + packSetCount;

std::vector<std::string> scenarioNames()
{
    std::vector<std::string> names = {"random_reads",          "sequential_unpack", "sequential_pack",
                                      "random_writes",         "sequential_pack_reset", "header_read_fixed",
                                      "header_pack_fixed",     "header_read"};
    for (int32_t width : setWidths)
        names.push_back("read_width_" + std::to_string(width));
    names.push_back("header_pack");
    for (int s = 1; s < packSetCount; ++s)
        names.push_back("pack_width_" + std::to_string(setWidths[s - 1]));
    return names;
}

using Pass = uint32_t (*)();
using Passes = std::vector<Pass>; // one per scenario, nullptr for none

// The passes of comparator Api (S: its scenarios; Sets: its rows for each
// set, SetScenarios or GstSet).
template <class S, template <int> class Sets, int... Read, int... Pack>
Passes passes(std::integer_sequence<int, Read...>, std::integer_sequence<int, Pack...>)
{
    return {S::randomReads,         S::sequentialUnpack, S::sequentialPack,  S::randomWrites,
            S::sequentialPackReset, S::headerReadFixed,  S::headerPackFixed, Sets<Read>::read...,
            Sets<Pack>::pack...};
}

template <class Api>
struct ApiSets {
    template <int Set>
    using Of = SetScenarios<Api, Set>;
};

template <class Api>
Passes passes()
{
    return passes<Scenarios<Api>, ApiSets<Api>::template Of>(std::make_integer_sequence<int, setCount>(),
                                                             std::make_integer_sequence<int, packSetCount>());
}

template <int... Id>
std::vector<Passes> slotPasses(std::integer_sequence<int, Id...>)
{
    return {passes<Slot<Id>>()...};
}

struct Comparator {
    std::string name;
    Passes pass;     // compiled in; empty for a loaded library
    Bits2Int read{}; // a loaded library's functions
    Int2Bits write{};
    std::vector<std::vector<double>> passes = std::vector<std::vector<double>>(scenarioCount); // seconds each
};

// A millisecond's sleep, between blocks of rounds. The state of a loop
// round a call (above) holds for many passes and changes mostly when the
// process gives the core up: the pauses keep a process from spending its
// whole run in the rare state.
void giveUpCore()
{
#ifdef _WIN32
    Sleep(1);
#else
    const timespec millisecond = {0, 1000000};
    nanosleep(&millisecond, nullptr);
#endif
}

// The middle one of PASSES (the upper of the two middle ones of an even
// count).
double median(std::vector<double> passes)
{
    std::nth_element(passes.begin(), passes.begin() + static_cast<std::ptrdiff_t>(passes.size() / 2), passes.end());
    return passes[passes.size() / 2];
}

double seconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: quillet_alternating floor=FILE [quillet=FILE [twin=FILE]] [baseline=FILE]\n";
    // Up to four libraries, each NAME=FILE; the floor's functions have
    // names of their own, and a twin has those of the file before it.
    std::vector<Comparator> comparators;
    const char *readName = nullptr, *writeName = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        size_t equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        if (equals == std::string::npos || i > slotCount
            || (name != "quillet" && name != "floor" && name != "baseline" && (name != "twin" || i == 1))) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (name != "twin") {
            readName = name == "floor" ? "floor_bits2int" : "bits2int";
            writeName = name == "floor" ? "floor_int2bits" : "int2bits";
        }
        Comparator c{name, {}};
        if (!load(argv[i] + equals + 1, readName, writeName, c.read, c.write))
            return 2;
        // A loader that hands out a module already loaded under the same
        // name (quillet.dll twice) would time one library twice.
        for (const Comparator &other : comparators)
            if (other.read == c.read) {
                std::fprintf(stderr, "%s and %s are one library\n", other.name.c_str(), name.c_str());
                return 2;
            }
        comparators.push_back(c);
    }
    if (comparators.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const size_t loadedCount = comparators.size();
    const std::vector<Passes> slots = slotPasses(std::make_integer_sequence<int, slotCount>());
#ifdef QUILLET_BENCH_LINKED
    comparators.push_back({"linked", passes<Linked>()});
#endif
#ifdef QUILLET_BENCH_GSTREAMER
    comparators.push_back({"gstreamer", passes<Gst, GstSet>(std::make_integer_sequence<int, setCount>(),
                                                            std::make_integer_sequence<int, packSetCount>())});
#endif
    const auto rows = [](auto compiler) {
        using C = Compiled<decltype(compiler)::value>;
        return passes<C, C::template Sets>(std::make_integer_sequence<int, setCount>(),
                                           std::make_integer_sequence<int, packSetCount>());
    };
    comparators.push_back({"inline", rows(std::integral_constant<int, 0>())});
#ifdef QUILLET_BENCH_CLANG
    comparators.push_back({"inline_clang", rows(std::integral_constant<int, 1>())});
#  ifdef QUILLET_BENCH_GSTREAMER
    // Clang's GStreamer: the fixed headers alone.
    Passes clangGst(scenarioCount, nullptr);
    clangGst[5] = [] { return compiled[1].gstHeaderRead(inputs.packed.data(), inputs.headers); };
    clangGst[6] = [] {
        compiled[1].gstHeaderPack(inputs.packTarget.data(), inputs.headers, inputs.headerValues.data());
        return static_cast<uint32_t>(inputs.packTarget[inputs.packTarget.size() / 2]);
    };
    comparators.push_back({"gstreamer_clang", clangGst});
#  endif
#endif

    std::vector<size_t> fields = {inputs.randomFields.size(),     inputs.sequentialFields.size(),
                                  inputs.sequentialFields.size(), inputs.randomFields.size(),
                                  inputs.sequentialFields.size(), inputs.headers * header::fieldCount,
                                  inputs.headers * header::fieldCount};
    for (int s = 0; s < setCount; ++s)
        fields.push_back(inputs.sets[s].size());
    for (int s = 0; s < packSetCount; ++s)
        fields.push_back(inputs.sets[s].size());
    const std::vector<std::string> names = scenarioNames();
    volatile uint32_t sink = 0;
    // 2000 rounds; the extra rows (after the first four) run in every fifth.
    // Loaded library i runs in slot (i + round) % slotCount; a pause every
    // 20 rounds. Room for every pass first: no pass waits on an allocation.
    constexpr int rounds = 2000;
    for (Comparator &c : comparators)
        for (std::vector<double> &p : c.passes)
            p.reserve(rounds);
    for (int round = 0; round < rounds; ++round) {
        if (round % 20 == 0)
            giveUpCore();
        for (size_t i = 0; i < comparators.size(); ++i) {
            Comparator &c = comparators[i];
            const Passes *pass = &c.pass;
            if (i < loadedCount) {
                size_t slot = (i + static_cast<size_t>(round)) % slotCount;
                *slotReads[slot] = c.read;
                *slotWrites[slot] = c.write;
                pass = &slots[slot];
            }
            for (int s = 0; s < scenarioCount; ++s) {
                Pass run = (*pass)[static_cast<size_t>(s)];
                if (run == nullptr || (s >= 4 && round % 5 != 0))
                    continue;
                double start = seconds();
                uint32_t result = run();
                double elapsed = seconds() - start;
                sink = sink + result;
                c.passes[static_cast<size_t>(s)].push_back(elapsed);
            }
        }
    }

    for (size_t s = 0; s < scenarioCount; ++s)
        for (const Comparator &c : comparators)
            if (!c.passes[s].empty())
                std::printf("%s %s %.3f\n", names[s].c_str(), c.name.c_str(),
                            median(c.passes[s]) * 1e9 / static_cast<double>(fields[s]));
    return 0;
}
