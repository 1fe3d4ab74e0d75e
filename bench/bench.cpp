// quillet side by side with the call floor, a bit-at-a-time loop and, when
// it is installed, GStreamer's GstBitReader and GstBitWriter. Every
// comparator runs on the same precomputed inputs in the same run; the shared
// libraries are called through pointers from dlsym, as a host calls them.
#include "inputs.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef QUILLET_BENCH_GSTREAMER
#  define GST_BIT_READER_DISABLE_INLINES // the checked, exported functions
#  define GST_BIT_WRITER_DISABLE_INLINES
#  include <gst/base/gstbitreader.h>
#  include <gst/base/gstbitwriter.h>
#endif

namespace {

using Bits2Int = int32_t (*)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void (*)(uint8_t *, uint32_t, int32_t, uint32_t);

// Both pointers have the same signatures in each library, so one benchmark function serves them
// all and receives its comparator as an argument.
struct Comparator {
    Bits2Int read;
    Int2Bits write;
};

// Runs while the globals below are initialised, before main, so a library that cannot be loaded
// ends the program with status 2 before any benchmark starts.
Comparator load(const char *library, const char *readName, const char *writeName)
{
    // The handle is not kept and the library is never closed, so the function pointers stay valid
    // until the process ends.
    void *handle = dlopen(library, RTLD_NOW);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
        std::exit(2);
    }
    return {reinterpret_cast<Bits2Int>(dlsym(handle, readName)),
            reinterpret_cast<Int2Bits>(dlsym(handle, writeName))};
}

// These globals are initialised in the order they are written. quillet has to stand above inputs,
// whose constructor calls quillet.write.
const Comparator quillet = load("libquillet.so.1", "bits2int", "int2bits");
const Comparator callFloor = load("libquillet_floor.so", "floor_bits2int", "floor_int2bits");
const Comparator bitLoop = load("libquillet_bit_loop.so", "loop_bits2int", "loop_int2bits");

struct Inputs : Fields {
    std::vector<uint8_t> packed; // sequentialFields written into zeros

    Inputs()
    {
        // The buffer must be zeroed and sized before the loop. The fields go in by ascending
        // position, each starting where the last one ended, so the unpack benchmarks read back
        // real values, packed by quillet whichever comparator is timed.
        packed.assign(sequentialBytes, 0);
        for (const Field &f : sequentialFields)
            quillet.write(packed.data(), f.bitOffset, f.bitCount, f.value);
    }
};

const Inputs inputs;

void perField(benchmark::State &state, size_t fields)
{
    // One iteration is a whole pass over the fields, so 1000 iterations over the 8192 random
    // fields count as 8,192,000 items and the reported rate is fields per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields));
}

void randomReads(benchmark::State &state, const Comparator *c)
{
    for (auto _ : state) {
        // Unsigned, so that the sum of up to 8192 results wraps instead of overflowing a signed
        // integer.
        uint32_t sum = 0;
        for (const Field &f : inputs.randomFields)
            sum += static_cast<uint32_t>(c->read(inputs.randomBuffer.data(), f.bitOffset, f.bitCount));
        benchmark::DoNotOptimize(sum);
    }
    perField(state, inputs.randomFields.size());
}

void sequentialUnpack(benchmark::State &state, const Comparator *c)
{
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Field &f : inputs.sequentialFields)
            sum += static_cast<uint32_t>(c->read(inputs.packed.data(), f.bitOffset, f.bitCount));
        benchmark::DoNotOptimize(sum);
    }
    perField(state, inputs.sequentialFields.size());
}

// Writes the same fields into the same buffer on every pass; the writer's
// work does not depend on the bytes already there.
void sequentialPack(benchmark::State &state, const Comparator *c)
{
    std::vector<uint8_t> buffer(Fields::sequentialBytes, 0);
    for (auto _ : state) {
        for (const Field &f : inputs.sequentialFields)
            c->write(buffer.data(), f.bitOffset, f.bitCount, f.value);
        benchmark::ClobberMemory();
    }
    perField(state, inputs.sequentialFields.size());
}

void randomWrites(benchmark::State &state, const Comparator *c)
{
    // A private copy, because the shared inputs are const and the random reads use the same bytes.
    std::vector<uint8_t> buffer = inputs.randomBuffer;
    for (auto _ : state) {
        for (const Field &f : inputs.randomFields)
            c->write(buffer.data(), f.bitOffset, f.bitCount, f.value);
        benchmark::ClobberMemory();
    }
    perField(state, inputs.randomFields.size());
}

void wideReads(benchmark::State &state, const Comparator *c)
{
    const auto bitCount = static_cast<int32_t>(state.range(0));
    // The field starts at bit 3, so a count that is a multiple of 8 spills into one more byte: 64
    // bits cover bits 3 to 66, which is 9 bytes. The buffer has 8 bytes beyond that, and only the
    // bytes the field touches are counted as processed.
    const size_t bytes = static_cast<size_t>(bitCount) / 8 + 1;
    std::vector<uint8_t> buffer(bytes + 8, 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(c->read(buffer.data(), 3, bitCount));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

#ifdef QUILLET_BENCH_GSTREAMER
void gstRandomReads(benchmark::State &state)
{
    GstBitReader reader;
    // Once is enough here, since set_pos places the reader anew for each field.
    gst_bit_reader_init(&reader, inputs.randomBuffer.data(), static_cast<guint>(Fields::randomBytes));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Field &f : inputs.randomFields) {
            guint32 value = 0;
            gst_bit_reader_set_pos(&reader, f.bitOffset);
            gst_bit_reader_get_bits_uint32(&reader, &value, static_cast<guint>(f.bitCount));
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    perField(state, inputs.randomFields.size());
}

void gstSequentialUnpack(benchmark::State &state)
{
    GstBitReader reader;
    for (auto _ : state) {
        // Each pass starts again at bit 0, because reading moves the reader on. No offsets are
        // passed: the fields lie back to back, so the reader's own position reaches each bitOffset
        // in turn.
        gst_bit_reader_init(&reader, inputs.packed.data(), static_cast<guint>(Fields::sequentialBytes));
        uint32_t sum = 0;
        for (const Field &f : inputs.sequentialFields) {
            guint32 value = 0;
            gst_bit_reader_get_bits_uint32(&reader, &value, static_cast<guint>(f.bitCount));
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    perField(state, inputs.sequentialFields.size());
}

void gstSequentialPack(benchmark::State &state)
{
    std::vector<uint8_t> buffer(Fields::sequentialBytes, 0);
    GstBitWriter writer;
    for (auto _ : state) {
        // FALSE marks the buffer as holding no written bits yet, so each pass packs from bit 0.
        // The vector keeps ownership of the memory.
        gst_bit_writer_init_with_data(&writer, buffer.data(), static_cast<guint>(Fields::sequentialBytes), FALSE);
        for (const Field &f : inputs.sequentialFields)
            gst_bit_writer_put_bits_uint32(&writer, f.value, static_cast<guint>(f.bitCount));
        benchmark::ClobberMemory();
    }
    perField(state, inputs.sequentialFields.size());
}
#endif

struct Named {
    const char *name;
    const Comparator *comparator;
};
const Named comparators[] = {{"quillet", &quillet}, {"floor", &callFloor}, {"bit_loop", &bitLoop}};

int registerAll()
{
    for (const Named &c : comparators) {
        std::string name = c.name;
        benchmark::RegisterBenchmark(("random_reads/" + name).c_str(), randomReads, c.comparator);
        benchmark::RegisterBenchmark(("sequential_unpack/" + name).c_str(), sequentialUnpack, c.comparator);
        benchmark::RegisterBenchmark(("sequential_pack/" + name).c_str(), sequentialPack, c.comparator);
        benchmark::RegisterBenchmark(("random_writes/" + name).c_str(), randomWrites, c.comparator);
        // The floor loads one byte whatever the bit count, so a rate per byte of field would say
        // nothing about it.
        if (c.comparator != &callFloor)
            benchmark::RegisterBenchmark(("wide_reads/" + name).c_str(), wideReads, c.comparator)
                ->Arg(64)->Arg(1024)->Arg(1 << 20);
    }
#ifdef QUILLET_BENCH_GSTREAMER
    benchmark::RegisterBenchmark("random_reads/gstreamer", gstRandomReads);
    benchmark::RegisterBenchmark("sequential_unpack/gstreamer", gstSequentialUnpack);
    benchmark::RegisterBenchmark("sequential_pack/gstreamer", gstSequentialPack);
#endif
    return 0;
}
// The value is unused. Initialising it registers the benchmarks before the main from
// BENCHMARK_MAIN looks for them.
const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
