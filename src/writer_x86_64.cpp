// int2bits in x86-64 assembly, built when QUILLET_ASM is on (the default
// for GCC and Clang's GNU driver on x86-64); other builds compile
// writer.cpp. One body for System V (Linux) and Windows x64 (MinGW,
// clang-cl), apart from taking the arguments from their registers.
//
// The field is placed in one 64-bit register as the bytes from the start
// byte on, byte-swapped, so that each byte to store is in turn in al or ah.
// The start byte is loaded and stored once; then bytes 1 to 4 are stored
// once each, in ascending order, each into the buffer when the field covers
// it and its tail holds a 1, and otherwise into a scratch spot on the stack
// that belongs to this call (System V's red zone below the return address,
// Windows x64's home space above it), chosen without a branch. (A branch on
// the tail would be taken for every field that ends in its first byte,
// which random widths make unpredictable.) No byte after the start byte is
// loaded.
#include "quillet.h"

#if !defined(__x86_64__)
#  error "the x86-64 assembly: build with QUILLET_ASM=OFF on other targets"
#endif

// BASE (rsi or rdx, which need no REX prefix beside ah) is start - SPOT, so
// that byte k of the field is at k+SPOT(BASE); with BASE = rsp the same
// addresses are the scratch spot: -7..-4(%rsp) in the red zone, or
// 9..12(%rsp) in the home space. CNT (CNTQ its 64-bit register) holds
// bitCount, then end.
#if defined(_WIN32)
#  define BASE "%rdx"
#  define CNT "%r8d"
#  define CNTQ "%r8"
#  define SPOT "8"
#  define PLACE                                                              \
    "movl %edx, %r10d\n"                                                     \
    "shrl $3, %edx\n"                                                        \
    "leaq -8(%rcx,%rdx), %rdx\n" /* BASE = start - 8 */                      \
    "movl %r9d, %eax\n"          /* rax = value */                           \
    "movl %r8d, %ecx\n"                                                      \
    "negl %ecx\n"                                                            \
    "shlq %cl, %rax\n"                                                       \
    "movl %r10d, %ecx\n"
#else
#  define BASE "%rsi"
#  define CNT "%edx"
#  define CNTQ "%rdx"
#  define SPOT "-8"
#  define PLACE                                                              \
    "movl %ecx, %eax\n"          /* rax = value */                           \
    "movl %edx, %ecx\n"                                                      \
    "negl %ecx\n"                                                            \
    "shlq %cl, %rax\n"                                                       \
    "movl %esi, %ecx\n"                                                      \
    "shrl $3, %esi\n"                                                        \
    "leaq 8(%rdi,%rsi), %rsi\n"  /* BASE = start + 8 */
#endif

extern "C" QUILLET_API __attribute__((naked)) void QUILLET_CALL
int2bits(uint8_t *, uint32_t, int32_t, uint32_t)
{
    __asm__(
        "leal -1(" CNTQ "), %eax\n"
        "cmpl $31, %eax\n"
        "ja 9f\n"                       // width outside 1..32: touches no byte
        // Shifted left by 64 - width, the field is left-aligned (its first
        // bit in bit 63, the value's bits above it gone); with ecx =
        // bitOffset from here on, shifted right by startBit, it takes the
        // places that it has in the bytes from the start byte on.
        PLACE
        "andl $7, %ecx\n"               // ecx = startBit
        "shrq %cl, %rax\n"
        "addl %ecx, " CNT "\n"          // CNT = end = startBit + width, 1..39
        "bswapq %rax\n"                 // al = the start byte's bits, ah = byte 1, ...
        "orb %al, " SPOT "(" BASE ")\n" // the start byte: one load, one store
        "shrq $8, %rax\n"               // rax = the tail, bytes 1..4; ZF for a tail of zeros
        // For a tail of zeros, and from the first byte that the field does
        // not cover on (end <= 8k), BASE is rsp. A tail that holds a 1
        // always covers byte 1.
        "cmovzq %rsp, " BASE "\n"
        "movb %al, 1+" SPOT "(" BASE ")\n"
        "cmpl $17, " CNT "\n"
        "cmovbq %rsp, " BASE "\n"
        "movb %ah, 2+" SPOT "(" BASE ")\n"
        "shrl $16, %eax\n"
        "cmpl $25, " CNT "\n"
        "cmovbq %rsp, " BASE "\n"
        "movb %al, 3+" SPOT "(" BASE ")\n"
        "cmpl $33, " CNT "\n"
        "cmovbq %rsp, " BASE "\n"
        "movb %ah, 4+" SPOT "(" BASE ")\n"
        "9:\n"
        "ret\n");
}
