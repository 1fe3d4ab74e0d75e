// Times quillet.dll against a floor DLL built the same way, loaded with
// LoadLibrary, for random reads and sequential pack; prints ns per field and
// the ratios. For the 32-bit DLL under Wine, where Google Benchmark is not
// at hand. Best of several passes, so a busy moment does not count.
#include "quillet.h"

#include <windows.h>

#include <cstdio>
#include <random>
#include <vector>

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
};

static double seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <class Function>
static Function lookUp(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

template <class Pass>
static double bestNsPerField(size_t fields, Pass pass)
{
    double best = 1e30;
    for (int round = 0; round < 200; ++round) {
        double start = seconds();
        pass();
        double elapsed = seconds() - start;
        if (elapsed < best)
            best = elapsed;
    }
    return best * 1e9 / static_cast<double>(fields);
}

int main()
{
    HMODULE quillet = LoadLibraryA("quillet.dll");
    HMODULE callFloor = LoadLibraryA("quillet_floor.dll");
    if (quillet == nullptr || callFloor == nullptr) {
        std::fprintf(stderr, "cannot load quillet.dll and quillet_floor.dll\n");
        return 2;
    }
    struct {
        const char *name;
        Bits2Int read;
        Int2Bits write;
    } comparators[] = {
        {"quillet", lookUp<Bits2Int>(quillet, "bits2int"), lookUp<Int2Bits>(quillet, "int2bits")},
        {"floor", lookUp<Bits2Int>(callFloor, "floor_bits2int"), lookUp<Int2Bits>(callFloor, "floor_int2bits")},
    };

    std::mt19937 random(1);
    std::vector<uint8_t> randomBuffer(64 * 1024);
    for (uint8_t &value : randomBuffer)
        value = static_cast<uint8_t>(random());
    std::vector<Field> randomFields, sequentialFields;
    for (int i = 0; i < 8192; ++i) {
        auto bitCount = static_cast<int32_t>(1 + random() % 32);
        randomFields.push_back({static_cast<uint32_t>(random() % (randomBuffer.size() * 8 - 32)), bitCount, 0});
    }
    std::vector<uint8_t> packed(60 * 1000, 0);
    for (uint32_t position = 0;;) {
        auto bitCount = static_cast<int32_t>(1 + random() % 32);
        if (position + static_cast<uint32_t>(bitCount) > packed.size() * 8)
            break;
        sequentialFields.push_back({position, bitCount, static_cast<uint32_t>(random())});
        position += static_cast<uint32_t>(bitCount);
    }

    double reads[2], packs[2];
    volatile uint32_t sink = 0;
    for (int c = 0; c < 2; ++c) {
        reads[c] = bestNsPerField(randomFields.size(), [&] {
            uint32_t sum = 0;
            for (const Field &f : randomFields)
                sum += static_cast<uint32_t>(comparators[c].read(randomBuffer.data(), f.bitOffset, f.bitCount));
            sink = sink + sum;
        });
        packs[c] = bestNsPerField(sequentialFields.size(), [&] {
            for (const Field &f : sequentialFields)
                comparators[c].write(packed.data(), f.bitOffset, f.bitCount, f.value);
            sink = sink + packed[packed.size() / 2];
        });
        std::printf("%-8s random reads %.2f ns/field, sequential pack %.2f ns/field\n", comparators[c].name,
                    reads[c], packs[c]);
    }
    std::printf("ratios to the floor: random reads %.2f, sequential pack %.2f\n", reads[0] / reads[1],
                packs[0] / packs[1]);
    return 0;
}
