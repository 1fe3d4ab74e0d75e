// The test platform on Linux: mmap and mprotect, SIGSEGV and SIGBUS caught
// with siglongjmp, dlopen, and the scheduler's affinity calls; a Windows DLL
// (loadDll, which the tests call for the file that QUILLET_TEST_DLL names)
// is mapped by the tests' own PE loader instead (pe/pe_image.h).
#include "platform.h"

#include "pe/pe_image.h"

#include <dlfcn.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

const char *const libraryName = "libquillet.so.1";

static void die(const char *what)
{
    std::perror(what);
    std::abort();
}

size_t pageSize()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void *reserve(size_t bytes)
{
    void *pages = mmap(nullptr, bytes, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED)
        die("mmap");
    return pages;
}

void setAccess(void *pages, size_t bytes, Access access)
{
    int protection = access == Access::None ? PROT_NONE
                   : access == Access::Read ? PROT_READ
                                            : PROT_READ | PROT_WRITE;
    if (mprotect(pages, bytes, protection) != 0)
        die("mprotect");
}

void release(void *pages, size_t bytes)
{
    munmap(pages, bytes);
}

// Where a fault in this thread's guarded body lands, or null outside one.
// The compiler does not know that a faulting access runs onFault, so to it
// nothing reads faultLanding while the body runs. Where it sees the body
// (link-time optimisation inlines the lambda into a copy of
// runCatchingFaults), it may drop the store of the landing as dead, as GCC
// 12 does at -O3 for a body that only stores, and move the body's accesses
// before that store or after the clearing one. So faultLanding, which the
// handler reads, is a lock-free atomic, and atomic_signal_fence, which
// orders accesses as a signal handler on this thread sees them, keeps the
// body's accesses between the two stores.
static thread_local std::atomic<sigjmp_buf *> faultLanding;
static_assert(std::atomic<sigjmp_buf *>::is_always_lock_free);

static void onFault(int signal, siginfo_t *, void *)
{
    sigjmp_buf *landing = faultLanding.load();
    if (landing == nullptr) {
        // A fault outside a guarded call is a real crash: let it be one.
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    siglongjmp(*landing, 1);
}

bool runCatchingFaults(void (*body)(void *), void *context)
{
    struct sigaction action = {};
    struct sigaction oldSegv, oldBus;
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &oldSegv);
    sigaction(SIGBUS, &action, &oldBus);

    // volatile: a local written between sigsetjmp and siglongjmp holds an
    // indeterminate value after the jump, and the compiler may store `true`
    // before calling the body, so that a caught fault reads back as completed.
    sigjmp_buf landing;
    volatile bool completed = false;
    if (sigsetjmp(landing, 1) == 0) {
        faultLanding.store(&landing);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        body(context);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        completed = true;
    }
    faultLanding.store(nullptr);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return completed;
}

// The DLLs that the PE loader has mapped, told apart from dlopen's handles.
static std::vector<pe::Image *> dlls;

static pe::Image *dll(void *library)
{
    auto found = std::find(dlls.begin(), dlls.end(), library);
    return found == dlls.end() ? nullptr : *found;
}

void *loadLibrary(const char *name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void *loadDll(const char *path)
{
    auto *image = new pe::Image;
    std::string refusal = pe::load(path, *image);
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", path, refusal.c_str());
        delete image;
        return nullptr;
    }
    dlls.push_back(image);
    return image;
}

// For a DLL, a function of this process's convention that calls the export
// (pe::linuxEntry).
void *findSymbol(void *library, const char *name)
{
    if (pe::Image *image = dll(library))
        return pe::linuxEntry(*image, name);
    return dlsym(library, name);
}

bool unloadLibrary(void *library, const char *name)
{
    if (pe::Image *image = dll(library)) {
        dlls.erase(std::find(dlls.begin(), dlls.end(), image));
        pe::unmap(*image);
        delete image;
        return true;
    }
    dlclose(library);
    void *still = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (still == nullptr)
        return true;
    dlclose(still);
    return false;
}

std::vector<unsigned> usableCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        die("sched_getaffinity");
    std::vector<unsigned> cpus;
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

void runOnlyOn(unsigned cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) // 0: the calling thread
        die("sched_setaffinity");
}

} // namespace platform
