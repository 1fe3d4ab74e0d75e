// The test platform on Windows: VirtualAlloc and VirtualProtect, access
// violations caught by a vectored handler, LoadLibrary, and the process's
// and threads' affinity masks.
//
// A fault is caught without unwinding through the exception dispatcher: the
// handler lets the faulting thread resume in faultLanding, on its own stack,
// and that jumps back into runCatchingFaults. The dispatch itself ends
// normally.
#include "platform.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

const char *const libraryName = "quillet.dll";

static void die(const char *what)
{
    std::fprintf(stderr, "%s failed: error %lu\n", what, GetLastError());
    std::abort();
}

size_t pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void *reserve(size_t bytes)
{
    void *pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (pages == nullptr)
        die("VirtualAlloc");
    return pages;
}

void setAccess(void *pages, size_t bytes, Access access)
{
    DWORD protection = access == Access::None ? PAGE_NOACCESS
                     : access == Access::Read ? PAGE_READONLY
                                              : PAGE_READWRITE;
    if (VirtualAlloc(pages, bytes, MEM_COMMIT, protection) == nullptr)
        die("VirtualAlloc");
    DWORD old;
    if (!VirtualProtect(pages, bytes, protection, &old))
        die("VirtualProtect");
}

void release(void *pages, size_t)
{
    VirtualFree(pages, 0, MEM_RELEASE);
}

static thread_local void *faultJump[5]; // __builtin_setjmp's buffer
// Whether this thread runs a guarded body, for onException. As with a
// signal handler, the compiler does not know that a fault runs it: so a
// lock-free atomic, its stores and the body's accesses kept in order by
// atomic_signal_fence (platform_posix.cpp tells what goes wrong without).
static thread_local std::atomic<bool> guarding;
static_assert(std::atomic<bool>::is_always_lock_free);

[[noreturn]] static void faultLanding()
{
    __builtin_longjmp(faultJump, 1);
}

static LONG CALLBACK onException(EXCEPTION_POINTERS *exception)
{
    if (!guarding.load() || exception->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT *context = exception->ContextRecord;
    // Resume as if faultLanding had just been called: stack aligned the way a
    // call leaves it, with room below the faulting frame.
#ifdef _WIN64
    context->Rsp = ((context->Rsp - 256) & ~DWORD64{15}) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&faultLanding);
#else
    context->Esp = ((context->Esp - 256) & ~DWORD{15}) - 4;
    context->Eip = reinterpret_cast<DWORD>(&faultLanding);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

bool runCatchingFaults(void (*body)(void *), void *context)
{
    static PVOID handler = AddVectoredExceptionHandler(1, onException);
    (void)handler;
    // volatile: a local written between __builtin_setjmp and the jump back
    // holds an indeterminate value after it, and the compiler may store `true`
    // before calling the body, so that a caught fault reads back as completed.
    volatile bool completed = false;
    if (__builtin_setjmp(faultJump) == 0) {
        guarding.store(true);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        body(context);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        completed = true;
    }
    guarding.store(false);
    return completed;
}

void *loadLibrary(const char *name)
{
    return reinterpret_cast<void *>(LoadLibraryA(name));
}

void *findSymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool unloadLibrary(void *library, const char *name)
{
    FreeLibrary(static_cast<HMODULE>(library));
    return GetModuleHandleA(name) == nullptr;
}

// The CPUs of the process's processor group (at most 64).
std::vector<unsigned> usableCpus()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        die("GetProcessAffinityMask");
    std::vector<unsigned> cpus;
    for (unsigned cpu = 0; cpu < 8 * sizeof process; ++cpu)
        if ((process >> cpu & 1) != 0)
            cpus.push_back(cpu);
    return cpus;
}

void runOnlyOn(unsigned cpu)
{
    if (SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu) == 0)
        die("SetThreadAffinityMask");
}

} // namespace platform
