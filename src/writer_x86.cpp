// int2bits in 32-bit x86 assembly, built when QUILLET_ASM is on (the default
// for GCC and Clang on 32-bit x86); other builds compile writer.cpp.
//
// The same stores as writer.cpp in the three scratch registers eax, ecx and
// edx, and without a branch on the tail: when the field's bits after its
// first byte are all 0, the later stores still run, but into this call's
// own argument slots on the stack instead of the buffer. (A branch there is
// taken for every field that ends in its first byte, which random widths
// make unpredictable.)
#include "quillet.h"

#if !defined(__i386__)
#  error "the 32-bit x86 assembly: build with QUILLET_ASM=OFF on other targets"
#endif

#if defined(_WIN32)
#  define QUILLET_RETURN_4 "ret $16\n" // __stdcall: the callee drops its 16 bytes of arguments
#else
#  define QUILLET_RETURN_4 "ret\n"
#endif

extern "C" QUILLET_API __attribute__((naked)) void QUILLET_CALL
int2bits(uint8_t *, uint32_t, int32_t, uint32_t)
{
    // On entry 4(%esp) = buffer, 8(%esp) = bitOffset, 12(%esp) = bitCount,
    // 16(%esp) = value.
    __asm__(
        "movl 12(%esp), %ecx\n"
        "leal -1(%ecx), %eax\n"
        "cmpl $31, %eax\n"
        "ja 9f\n"                   // width outside 1..32: touches no byte
        "movl 16(%esp), %eax\n"
        "negl %ecx\n"
        "shll %cl, %eax\n"          // eax = pending: value << (32 - width)
        "movl 8(%esp), %ecx\n"
        "movl %ecx, %edx\n"
        "shrl $3, %edx\n"
        "addl 4(%esp), %edx\n"      // edx = start
        "andl $7, %ecx\n"           // cl = startBit
        // Rotating pending left by 8 - startBit leaves the tail (pending <<
        // (8 - startBit)) in place and brings the head, the field's bits of
        // the start byte, to the low 8 - startBit bits, where the tail has
        // zeros.
        "roll $8, %eax\n"
        "movb %al, %ch\n"
        "shrb %cl, %ch\n"           // ch = head: pending >> (24 + startBit)
        "orb %ch, (%edx)\n"
        "rorl %cl, %eax\n"
        "xorb %ch, %al\n"           // eax = tail
        "testl %eax, %eax\n"
        "leal 4(%esp), %ecx\n"
        "cmovnz %edx, %ecx\n"       // ecx = start, or the argument slots for a tail of zeros
        "movl 8(%esp), %edx\n"
        "andl $7, %edx\n"
        "addl 12(%esp), %edx\n"
        "decl %edx\n"
        "shrl $3, %edx\n"           // edx = lastByte, 0..4
        // Bytes lastByte down to 1, byte k at min(k, lastByte): a store
        // meant for a byte past the field lands on lastByte, whose own store
        // comes later. (cmp and adc take one off when edx > k.)
        "movb %al, (%ecx,%edx)\n"
        "cmpl $4, %edx\n"
        "adcl $-1, %edx\n"
        "movb %ah, (%ecx,%edx)\n"
        "shrl $16, %eax\n"
        "cmpl $3, %edx\n"
        "adcl $-1, %edx\n"
        "movb %al, (%ecx,%edx)\n"
        "movb %ah, 1(%ecx)\n"
        "9:\n"
        QUILLET_RETURN_4);
}
