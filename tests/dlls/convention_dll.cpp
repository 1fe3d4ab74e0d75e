// Stand-ins for the ARM64 quillet.dll that break the Windows ARM64 calling
// convention, which the Linux host's entries (pe_image.cpp) must catch at
// the call: built by the windows-msvc-arm64 trees with the library's own code
// renamed (quillet_exact_bits2int, quillet_exact_int2bits), which each export
// enters after breaking one rule, QUILLET_CONVENTION_FAULT: x18 (the platform
// register) written, x19 or x29 or d8 or d15 not preserved, or sp left 16
// bytes lower. The results stay right: only the convention is broken.
#include <stdint.h> // no C++ library here

// The renaming is for the library's sources; these are the exports.
#undef bits2int
#undef int2bits

extern "C" int32_t quillet_exact_bits2int(const uint8_t *, uint32_t, int32_t);
extern "C" void quillet_exact_int2bits(uint8_t *, uint32_t, int32_t, uint32_t);

#define QUILLET_BREAK_x18 "mov x18, xzr\n"
#define QUILLET_BREAK_x19 "mov x19, xzr\n"
#define QUILLET_BREAK_x29 "mov x29, xzr\n"
#define QUILLET_BREAK_d8 "fmov d8, xzr\n"
#define QUILLET_BREAK_d15 "fmov d15, xzr\n"
#define QUILLET_BREAK_sp "sub sp, sp, #16\n"
#define QUILLET_BREAK_(rule) QUILLET_BREAK_##rule
#define QUILLET_BREAK(rule) QUILLET_BREAK_(rule)

// Naked: the break is the first instruction, and then the exact function
// runs in the caller's frame and returns to the caller.
extern "C" __attribute__((naked)) int32_t bits2int(const uint8_t *, uint32_t, int32_t)
{
    asm(QUILLET_BREAK(QUILLET_CONVENTION_FAULT) "b quillet_exact_bits2int\n");
}

extern "C" __attribute__((naked)) void int2bits(uint8_t *, uint32_t, int32_t, uint32_t)
{
    asm(QUILLET_BREAK(QUILLET_CONVENTION_FAULT) "b quillet_exact_int2bits\n");
}
