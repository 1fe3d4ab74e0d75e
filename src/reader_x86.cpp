// bits2int in 32-bit x86 assembly, built when QUILLET_ASM is on (the default
// for GCC and Clang on 32-bit x86); other builds compile reader.cpp.
//
// The same byte gathering as reader.cpp, written out so that it needs only
// the three scratch registers eax, ecx and edx: no callee-saved register is
// pushed, the arguments are read from the stack where they are needed, and
// the fields wider than 32 bits are handled out of line. Each covered byte
// is loaded once, one byte at a time, in ascending order of index, and no
// other byte of the buffer is loaded: the loads that a short field does not
// need read this call's own stack instead, chosen without a branch.
#include "quillet.h"

#if !defined(__i386__)
#  error "the 32-bit x86 assembly: build with QUILLET_ASM=OFF on other targets"
#endif

#if defined(_WIN32)
#  define QUILLET_RETURN_3 "ret $12\n" // __stdcall: the callee drops its 12 bytes of arguments
#else
#  define QUILLET_RETURN_3 "ret\n"
#endif

extern "C" QUILLET_API __attribute__((naked)) int32_t QUILLET_CALL
bits2int(const uint8_t *, uint32_t, int32_t)
{
    // On entry 4(%esp) = buffer, 8(%esp) = bitOffset, 12(%esp) = bitCount.
    __asm__(
        "movl 12(%esp), %ecx\n"
        "leal -1(%ecx), %eax\n"
        "cmpl $31, %eax\n"
        "ja 8f\n"                   // width outside 1..32
        "1:\n"                      // ecx = width 1..32
        "movl 8(%esp), %eax\n"
        "movl %eax, %edx\n"
        "shrl $3, %edx\n"
        "addl 4(%esp), %edx\n"      // edx = start
        "andl $7, %eax\n"           // eax = startBit
        "addl %eax, %ecx\n"         // ecx = end = startBit + width, 1..39
        "movb %cl, %ch\n"           // ch = end
        "movb %al, %cl\n"           // cl = startBit
        // eax = bytes 0..3, big-endian; byte k is loaded from k(%edx). The
        // field covers byte k exactly when end > 8k; from the first byte it
        // does not cover on, edx is esp, and the loads read this call's
        // return address and first argument slot (1..4(%esp)) instead.
        "movb (%edx), %ah\n"
        "cmpb $9, %ch\n"
        "cmovbl %esp, %edx\n"
        "movb 1(%edx), %al\n"
        "shll $16, %eax\n"
        "cmpb $17, %ch\n"
        "cmovbl %esp, %edx\n"
        "movb 2(%edx), %ah\n"
        "cmpb $25, %ch\n"
        "cmovbl %esp, %edx\n"
        "movb 3(%edx), %al\n"
        "cmpb $33, %ch\n"
        "cmovbl %esp, %edx\n"
        "movzbl 4(%edx), %edx\n"    // edx = the fifth byte for end > 32
        // The 32 bits from the field's first bit on: bytes 0..3 shifted left
        // by startBit, the fifth byte's top startBit bits below them. The
        // final shift drops every bit after the field, so what a load from
        // the stack brought in never reaches the result.
        "shll %cl, %eax\n"
        "shll %cl, %edx\n"
        "shrl $8, %edx\n"
        "orl %edx, %eax\n"
        "subb %ch, %cl\n"           // startBit - end = -width: a shift by 32 - width
        "shrl %cl, %eax\n"
        QUILLET_RETURN_3
        "8:\n"                      // width <= 0 reads nothing and gives 0
        "xorl %eax, %eax\n"
        "testl %ecx, %ecx\n"
        "jle 9f\n"
        // Width above 32: every byte before the one that holds the field's
        // last 32 bits is read and dropped, in ascending order, and those 32
        // bits are read as a field of their own, from the next byte on: its
        // start and start bit replace the buffer and bitOffset arguments
        // (their stack slots belong to this call).
        // startBit + width - 32 <= 7 + 2^31 - 1 - 32, so nothing overflows.
        "movl 8(%esp), %eax\n"
        "movl %eax, %edx\n"
        "shrl $3, %edx\n"
        "addl 4(%esp), %edx\n"      // edx = start
        "andl $7, %eax\n"
        "leal -32(%eax,%ecx), %eax\n" // eax = bits dropped from the start byte on
        "movl %eax, %ecx\n"
        "shrl $3, %ecx\n"           // ecx = whole bytes dropped
        "jz 3f\n"
        "2:\n"
        "cmpb %al, (%edx)\n"        // reads the byte, keeps nothing
        "incl %edx\n"
        "decl %ecx\n"
        "jnz 2b\n"
        "3:\n"
        "andl $7, %eax\n"
        "movl %edx, 4(%esp)\n"
        "movl %eax, 8(%esp)\n"
        "movl $32, %ecx\n"
        "jmp 1b\n"
        "9:\n"
        QUILLET_RETURN_3);
}
