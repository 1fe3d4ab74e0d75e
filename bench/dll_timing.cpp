// Times quillet.dll against a floor DLL built the same way, both loaded with
// LoadLibrary, for random reads and sequential pack, where Google Benchmark
// is not at hand (the DLLs run under Wine here). The passes of the two DLLs
// alternate and each keeps its best pass, so a busy moment or a change of
// clock speed weighs on both alike; each DLL is called from a loop of its
// own, so that no call site's branch predictor sees both. Prints one line
// per scenario: ns per field for each DLL and their ratio.
//
//     quillet_dll_timing [FOLDER]    (the DLLs' folder; default: the program's)
#include "quillet.h"

#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Bits2Int = int32_t(QUILLET_CALL *)(const uint8_t *, uint32_t, int32_t);
using Int2Bits = void(QUILLET_CALL *)(uint8_t *, uint32_t, int32_t, uint32_t);

struct Field {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
};

struct Dll {
    Bits2Int read;
    Int2Bits write;
};

static double seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

static bool load(const std::string &file, const char *readName, const char *writeName, Dll &dll)
{
    HMODULE module = LoadLibraryA(file.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", file.c_str(), GetLastError());
        return false;
    }
    dll.read = reinterpret_cast<Bits2Int>(reinterpret_cast<void *>(GetProcAddress(module, readName)));
    dll.write = reinterpret_cast<Int2Bits>(reinterpret_cast<void *>(GetProcAddress(module, writeName)));
    if (dll.read == nullptr || dll.write == nullptr) {
        std::fprintf(stderr, "%s lacks %s or %s\n", file.c_str(), readName, writeName);
        return false;
    }
    return true;
}

// One copy of each loop per DLL (the template argument): a call site apiece.
template <int>
__attribute__((noinline)) uint32_t readAll(Bits2Int read, const std::vector<Field> &fields, const uint8_t *buffer)
{
    uint32_t sum = 0;
    for (const Field &f : fields)
        sum += static_cast<uint32_t>(read(buffer, f.bitOffset, f.bitCount));
    return sum;
}

template <int>
__attribute__((noinline)) void writeAll(Int2Bits write, const std::vector<Field> &fields, uint8_t *buffer)
{
    for (const Field &f : fields)
        write(buffer, f.bitOffset, f.bitCount, f.value);
}

int main(int argc, char **argv)
{
    std::string folder = argc > 1 ? std::string(argv[1]) + "\\" : "";
    Dll dlls[2]; // quillet, floor
    if (!load(folder + "quillet.dll", "bits2int", "int2bits", dlls[0])
        || !load(folder + "quillet_floor.dll", "floor_bits2int", "floor_int2bits", dlls[1]))
        return 2;

    // The inputs of bench.cpp: 8192 fields of 1 to 32 bits anywhere in
    // 64 KiB of random bytes, and ascending fields back to back over 60 KB.
    std::mt19937 random(1);
    std::vector<uint8_t> randomBuffer(64 * 1024);
    for (uint8_t &value : randomBuffer)
        value = static_cast<uint8_t>(random());
    std::vector<Field> randomFields, sequentialFields;
    for (int i = 0; i < 8192; ++i) {
        auto bitCount = static_cast<int32_t>(1 + random() % 32);
        auto bitOffset = static_cast<uint32_t>(random() % (randomBuffer.size() * 8 - 32));
        randomFields.push_back({bitOffset, bitCount, static_cast<uint32_t>(random())});
    }
    std::vector<uint8_t> packed(60 * 1000, 0);
    for (uint32_t position = 0;;) {
        auto bitCount = static_cast<int32_t>(1 + random() % 32);
        if (position + static_cast<uint32_t>(bitCount) > packed.size() * 8)
            break;
        sequentialFields.push_back({position, bitCount, static_cast<uint32_t>(random())});
        position += static_cast<uint32_t>(bitCount);
    }

    volatile uint32_t sink = 0;
    double best[2][2] = {{1e30, 1e30}, {1e30, 1e30}}; // [scenario][dll], seconds
    for (int round = 0; round < 3000; ++round) {
        for (int d = 0; d < 2; ++d) {
            double start = seconds();
            uint32_t sum = d == 0 ? readAll<0>(dlls[0].read, randomFields, randomBuffer.data())
                                  : readAll<1>(dlls[1].read, randomFields, randomBuffer.data());
            double middle = seconds();
            if (d == 0)
                writeAll<0>(dlls[0].write, sequentialFields, packed.data());
            else
                writeAll<1>(dlls[1].write, sequentialFields, packed.data());
            double end = seconds();
            sink = sink + sum + packed[packed.size() / 2];
            best[0][d] = middle - start < best[0][d] ? middle - start : best[0][d];
            best[1][d] = end - middle < best[1][d] ? end - middle : best[1][d];
        }
    }

    const char *names[2] = {"random_reads", "sequential_pack"};
    const size_t fields[2] = {randomFields.size(), sequentialFields.size()};
    std::printf("%-16s %8s %8s %6s\n", "ns per field", "quillet", "floor", "ratio");
    for (int s = 0; s < 2; ++s) {
        double ours = best[s][0] * 1e9 / static_cast<double>(fields[s]);
        double theirs = best[s][1] * 1e9 / static_cast<double>(fields[s]);
        std::printf("%-16s %8.2f %8.2f %6.2f\n", names[s], ours, theirs, ours / theirs);
    }
    return 0;
}
