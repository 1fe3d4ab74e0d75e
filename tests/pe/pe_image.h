// quillet.dll mapped into a Linux process by the tests' own loader, so that
// the suite, the exhaustive check and the access trace run the DLL's machine
// code, byte for byte as shipped, on a Linux host of the DLL's architecture:
// i386 for the x86 DLL, x86-64 for the x64 one (natively), aarch64 for the
// ARM64 one (under qemu here).
//
// The loader handles what quillet.dll is and nothing more: headers and
// sections at their RVAs, the base relocations of the host's one pointer
// type, each section's protection from its flags. It refuses, saying why, an
// image of another machine, one that imports anything (MinGW's import
// directory holding only its terminating entry imports nothing), has
// thread-local storage, a load configuration (a security cookie, Control
// Flow Guard, the metadata of ARM64X and ARM64EC images) or a relocation of
// another type (ARM64 images need none but DIR64), and one whose export
// table is not quillet's: ordinal base 1, ordinal 1 int2bits, ordinal 2
// bits2int, both named, names sorted. It does not call the entry routine,
// which does nothing.
#ifndef QUILLET_TESTS_PE_IMAGE_H
#define QUILLET_TESTS_PE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Image {
    uint8_t *base = nullptr; // where RVA 0 lies
    size_t size = 0;         // bytes mapped, whole pages
    uint32_t exports = 0;    // RVA of the export directory, checked
};

// Maps a DLL from its file's bytes. Returns an empty string with `image`
// filled, or why the image is refused, with nothing left mapped.
std::string map(const std::vector<uint8_t> &file, Image &image);

// The same for the DLL file at `path`.
std::string load(const char *path, Image &image);

void unmap(Image &image);

// Where an export lies, by name (exactly as listed) or by ordinal; null when
// the image has none such.
void *exportByName(const Image &image, const char *name);
void *exportByOrdinal(const Image &image, uint32_t ordinal);

// A function of this process's own calling convention that passes its
// arguments to the image's export `name` (bits2int or int2bits) in the DLL's
// convention (__stdcall on i386, the Microsoft x64 one on x86-64, Windows
// ARM64's on aarch64), and touches nothing else; null for any other name. On
// aarch64 it also checks at every call what the Windows ARM64 convention
// adds: x18 untouched, x19 to x29, sp and d8 to d15 preserved; a broken rule
// ends the process with exit status 3 and a message that names it. There is one such function
// per export for the whole process: looking one up again with another image
// points it at that image's export.
void *linuxEntry(const Image &image, const char *name);

} // namespace pe

#endif
