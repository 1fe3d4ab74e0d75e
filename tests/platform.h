// What the tests need of the operating system, behind one interface so that
// the same suite runs on Linux and on Windows: pages with chosen access,
// catching a fault on an inaccessible page, and loading the library the way a
// host does; and the CPUs that the process may run on.
#ifndef QUILLET_TESTS_PLATFORM_H
#define QUILLET_TESTS_PLATFORM_H

#include <cstddef>
#include <vector>

namespace platform {

enum class Access { None, Read, ReadWrite };

size_t pageSize();

// Reserves `bytes` (a multiple of pageSize()) of address space, all
// inaccessible. Pages cost memory only once setAccess opens them, so a
// reservation may be far larger than the memory that a test uses.
void *reserve(size_t bytes);
void setAccess(void *pages, size_t bytes, Access access);
void release(void *pages, size_t bytes);

// Runs body(context). Returns false if it touched an inaccessible page or
// wrote to a read-only one, true if it ran to the end.
bool runCatchingFaults(void (*body)(void *), void *context);

template <class Body>
bool completes(Body &&body)
{
    return runCatchingFaults([](void *context) { (*static_cast<Body *>(context))(); },
                             &body);
}

// The library's file name as a host asks for it ("libquillet.so.1",
// "quillet.dll"), and the loader's own calls. unloadLibrary returns true when
// the module is gone from the process afterwards.
extern const char *const libraryName;
void *loadLibrary(const char *name);
void *findSymbol(void *library, const char *name);
bool unloadLibrary(void *library, const char *name);

// Linux only: the Windows DLL at `path` mapped by the tests' PE loader, or
// null with the loader's reason on stderr. findSymbol then gives functions
// of this process's convention that call the DLL's (pe/pe_image.h), and
// unloadLibrary unmaps it.
void *loadDll(const char *path);

// The numbers of the CPUs that this process may run on (its affinity, which
// std::thread::hardware_concurrency ignores), in ascending order; at least one.
std::vector<unsigned> usableCpus();

// Keeps the calling thread on CPU `cpu` (one of usableCpus()) from now on.
void runOnlyOn(unsigned cpu);

} // namespace platform

#endif
