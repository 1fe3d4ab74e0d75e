// quillet.dll as the Windows loader sees it: lookups by name and by ordinal,
// the export and import directories of the loaded image, and the module
// entry routine's answer to each notification.
#include "library.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LoadedModule : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA("quillet.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    const uint8_t *image() const { return reinterpret_cast<const uint8_t *>(module_); }
    const IMAGE_NT_HEADERS *headers() const
    {
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image());
        return reinterpret_cast<const IMAGE_NT_HEADERS *>(image() + dos->e_lfanew);
    }
    const IMAGE_DATA_DIRECTORY &directory(int entry) const
    {
        return headers()->OptionalHeader.DataDirectory[entry];
    }
    template <class T>
    const T *at(DWORD rva) const
    {
        return reinterpret_cast<const T *>(image() + rva);
    }
    FARPROC byOrdinal(WORD ordinal) const { return GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)); }

    HMODULE module_ = nullptr;
};

TEST_F(LoadedModule, OrdinalsOneAndTwoAreTheNamedFunctions)
{
    FARPROC int2bits = GetProcAddress(module_, "int2bits");
    FARPROC bits2int = GetProcAddress(module_, "bits2int");
    ASSERT_NE(int2bits, nullptr);
    ASSERT_NE(bits2int, nullptr);
    EXPECT_EQ(byOrdinal(1), int2bits);
    EXPECT_EQ(byOrdinal(2), bits2int);
    EXPECT_EQ(byOrdinal(3), nullptr);
    EXPECT_EQ(byOrdinal(0), nullptr);
    for (const char *other : {"Bits2Int", "BITS2INT", "_bits2int@12", "bits2int@12", "_int2bits@16",
                              "int2bits@16", "DllMain", "_DllMain@12"})
        EXPECT_EQ(GetProcAddress(module_, other), nullptr) << other;
}

TEST_F(LoadedModule, ExportDirectoryIsExactlyTwoNamedFunctions)
{
    const IMAGE_DATA_DIRECTORY &where = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(where.VirtualAddress, 0u);
    auto exports = at<IMAGE_EXPORT_DIRECTORY>(where.VirtualAddress);
    EXPECT_STREQ(at<char>(exports->Name), "quillet.dll");
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, 2u);
    ASSERT_EQ(exports->NumberOfNames, 2u);

    auto names = at<DWORD>(exports->AddressOfNames);
    auto nameOrdinals = at<WORD>(exports->AddressOfNameOrdinals);
    auto functions = at<DWORD>(exports->AddressOfFunctions);
    // Names sorted, so that lookup by name can bisect; ordinals the other way.
    EXPECT_STREQ(at<char>(names[0]), "bits2int");
    EXPECT_STREQ(at<char>(names[1]), "int2bits");
    EXPECT_EQ(nameOrdinals[0] + exports->Base, 2u);
    EXPECT_EQ(nameOrdinals[1] + exports->Base, 1u);
    for (DWORD i = 0; i < 2; ++i) {
        // A forwarder's address points into the export directory itself.
        EXPECT_FALSE(functions[i] >= where.VirtualAddress && functions[i] < where.VirtualAddress + where.Size)
            << "export " << i << " is a forwarder";
        EXPECT_EQ(reinterpret_cast<FARPROC>(const_cast<uint8_t *>(image()) + functions[i]),
                  byOrdinal(static_cast<WORD>(exports->Base + i)));
    }
}

TEST_F(LoadedModule, ImportsNothingAndCarriesNoResourcesOrThreadStorage)
{
    const IMAGE_DATA_DIRECTORY &imports = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (imports.VirtualAddress != 0) {
        // A table may be present as long as it holds only its terminator.
        auto first = at<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress);
        EXPECT_EQ(first->Name, 0u) << "imports " << at<char>(first->Name);
    }
    EXPECT_EQ(directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress, 0u);
    EXPECT_EQ(directory(IMAGE_DIRECTORY_ENTRY_RESOURCE).VirtualAddress, 0u);
    EXPECT_EQ(directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress, 0u);
    EXPECT_TRUE(headers()->FileHeader.Characteristics & IMAGE_FILE_DLL);
#ifdef _WIN64
    EXPECT_EQ(headers()->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
#else
    EXPECT_EQ(headers()->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
#endif
    // No section is shared between processes.
    auto section = IMAGE_FIRST_SECTION(headers());
    for (WORD i = 0; i < headers()->FileHeader.NumberOfSections; ++i)
        EXPECT_FALSE(section[i].Characteristics & IMAGE_SCN_MEM_SHARED) << section[i].Name;
}

TEST_F(LoadedModule, EntryRoutineAcceptsEveryNotification)
{
    using Entry = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
    DWORD entryRva = headers()->OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(entryRva, 0u);
    auto entry = reinterpret_cast<Entry>(const_cast<uint8_t *>(image()) + entryRva);
    for (DWORD reason : {DWORD{DLL_PROCESS_ATTACH}, DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH},
                         DWORD{DLL_PROCESS_DETACH}})
        EXPECT_EQ(entry(module_, reason, nullptr), 1) << "notification " << reason;
    // A process detach that comes while the process ends passes a non-null
    // reserved pointer; the routine reads none of its arguments.
    EXPECT_EQ(entry(nullptr, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)), 1);
}

Exports threadExports;

DWORD WINAPI callFromNewThread(LPVOID)
{
    const uint8_t bytes[] = {0x01, 0x23, 0x45, 0x67, 0x89};
    return threadExports.bits2int(bytes, 7, 32) == static_cast<int32_t>(0x91A2B3C4) ? 0 : 1;
}

// Threads that start and end while the module is loaded send it thread
// notifications; their calls must work all the same.
TEST_F(LoadedModule, ThreadsStartingAfterLoadGetRightResults)
{
    threadExports = findExports(module_);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, callFromNewThread, nullptr, 0, nullptr));
    for (HANDLE thread : threads) {
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 1;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
}

} // namespace
