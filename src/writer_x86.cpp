// int2bits in 32-bit x86 assembly, built when QUILLET_ASM is on (the default
// for GCC and Clang on 32-bit x86); other builds compile writer.cpp.
//
// The same stores as writer.cpp in the three scratch registers eax, ecx and
// edx, and without a branch on the tail: the start byte is loaded and stored
// once, then bytes 1 to 4 are stored once each, in ascending order, each
// into the buffer when the field covers it and its tail holds a 1, and into
// this call's own first argument slot on the stack otherwise. (A branch on
// the tail would be taken for every field that ends in its first byte,
// which random widths make unpredictable.) No byte after the start byte is
// loaded.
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
        "addl 4(%esp), %edx\n"
        "subl $3, %edx\n"           // edx = start - 3: byte k is at k+3(%edx)
        "andl $7, %ecx\n"           // cl = startBit
        // Rotating pending left by 8 - startBit leaves the tail (pending <<
        // (8 - startBit)) in place and brings the head, the field's bits of
        // the start byte, to the low 8 - startBit bits, where the tail has
        // zeros.
        "roll $8, %eax\n"
        "movb %al, %ch\n"
        "shrb %cl, %ch\n"           // ch = head: pending >> (24 + startBit)
        "orb %ch, 3(%edx)\n"        // the start byte: one load, one store
        "rorl %cl, %eax\n"
        "xorb %ch, %al\n"           // eax = tail
        "addb 12(%esp), %cl\n"      // cl = end = startBit + width, 1..39 (width 1..32 fits its low byte)
        // Byte k (1..4) is stored at k+3(%edx). The field covers it exactly
        // when end > 8k; for a tail of zeros, and from the first byte that
        // the field does not cover on, edx is esp, and the stores land in
        // the buffer argument slot (4..7(%esp)), which is read no more. A
        // tail that holds a 1 always covers byte 1.
        "testl %eax, %eax\n"
        "cmovzl %esp, %edx\n"
        "bswapl %eax\n"             // al, ah = bytes 1, 2; after the shift bytes 3, 4
        "movb %al, 4(%edx)\n"
        "cmpb $17, %cl\n"
        "cmovbl %esp, %edx\n"
        "movb %ah, 5(%edx)\n"
        "shrl $16, %eax\n"
        "cmpb $25, %cl\n"
        "cmovbl %esp, %edx\n"
        "movb %al, 6(%edx)\n"
        "cmpb $33, %cl\n"
        "cmovbl %esp, %edx\n"
        "movb %ah, 7(%edx)\n"
        "9:\n"
        QUILLET_RETURN_4);
}
