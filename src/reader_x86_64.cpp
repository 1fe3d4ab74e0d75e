// bits2int in x86-64 assembly, built when QUILLET_ASM is on (the default
// for GCC and Clang's GNU driver on x86-64); other builds compile
// reader.cpp. One body for both conventions that ship: System V (Linux) and
// Windows x64 (MinGW, clang-cl), which differ only in the registers that
// hold the arguments.
//
// The same byte gathering as reader_x86.cpp, in scratch registers only:
// nothing is pushed and the stack is not touched. Each covered byte is
// loaded once, one byte at a time, in ascending order of index, and no
// other byte of the buffer is loaded: the loads that a short field does not
// need read eight zero bytes of the library's own, chosen without a branch.
// Fields wider than 32 bits are handled out of line.
#include "quillet.h"

#if !defined(__x86_64__)
#  error "the x86-64 assembly: build with QUILLET_ASM=OFF on other targets"
#endif

// BUF, OFF and CNT hold buffer, bitOffset and bitCount on entry; OFFQ and
// CNTQ are the 64-bit registers of the last two. OFFQ (rsi or rdx) then
// becomes the base of the loads into ah and al, so it is one of the
// registers that need no REX prefix. ZERO, LOOP and r11 are scratch
// registers in both conventions.
#if defined(_WIN32)
#  define BUF "%rcx"
#  define OFF "%edx"
#  define OFFQ "%rdx"
#  define CNT "%r8d"
#  define CNTQ "%r8"
#  define ZERO "%r9"
#  define LOOP "%r10d"
// GNU as has no section stack for COFF: the zero bytes follow the code.
#  define RODATA_BEGIN
#  define RODATA_END
#else
#  define BUF "%rdi"
#  define OFF "%esi"
#  define OFFQ "%rsi"
#  define CNT "%edx"
#  define CNTQ "%rdx"
#  define ZERO "%r8"
#  define LOOP "%r10d"
#  define RODATA_BEGIN ".pushsection .rodata\n"
#  define RODATA_END ".popsection\n"
#endif

extern "C" QUILLET_API __attribute__((naked)) int32_t QUILLET_CALL
bits2int(const uint8_t *, uint32_t, int32_t)
{
    __asm__(
        "leal -1(" CNTQ "), %eax\n"
        "cmpl $31, %eax\n"
        "ja 8f\n"                       // width outside 1..32
        "movl " OFF ", %eax\n"
        "shrl $3, " OFF "\n"
        "addq " BUF ", " OFFQ "\n"      // OFFQ = start
        "andl $7, %eax\n"               // eax = startBit
        "leal 24(%rax), %ecx\n"         // ecx = startBit + 24
        "addl %ecx, " CNT "\n"          // CNT = end + 24, end = startBit + width (1..39)
        "leaq 7f(%rip), " ZERO "\n"
        // rax = bytes 0..4, big-endian in its low 40 bits; byte k is loaded
        // from k(OFFQ). The field covers byte k exactly when end > 8k; from
        // the first byte that it does not cover on, OFFQ points to the zero
        // bytes. The first shift drops what rax held before the loads.
        "movb (" OFFQ "), %ah\n"
        "cmpl $33, " CNT "\n"
        "cmovbq " ZERO ", " OFFQ "\n"
        "movb 1(" OFFQ "), %al\n"
        "shll $16, %eax\n"
        "cmpl $41, " CNT "\n"
        "cmovbq " ZERO ", " OFFQ "\n"
        "movb 2(" OFFQ "), %ah\n"
        "cmpl $49, " CNT "\n"
        "cmovbq " ZERO ", " OFFQ "\n"
        "movb 3(" OFFQ "), %al\n"
        "cmpl $57, " CNT "\n"
        "cmovbq " ZERO ", " OFFQ "\n"
        "shlq $8, %rax\n"
        "movb 4(" OFFQ "), %al\n"
        // Shifted left by startBit + 24, the field's first bit is bit 63 and
        // the start byte's places before it are gone; shifted right by 64 -
        // width, its last bit is bit 0 and every bit after it is gone.
        "shlq %cl, %rax\n"
        "subl " CNT ", %ecx\n"          // startBit + 24 - (end + 24) = -width: a shift by 64 - width
        "shrq %cl, %rax\n"
        "ret\n"
        "8:\n"                          // width <= 0 reads nothing and gives 0
        "xorl %eax, %eax\n"
        "testl " CNT ", " CNT "\n"
        "jle 9f\n"
        // Width above 32: every byte before the one that holds the field's
        // last 32 bits is read and dropped, in ascending order, eight at a
        // time, then four, then one at a time; then those 32 bits are read
        // from that byte on. startBit + width - 32 <= 7 + 2^31 - 1 - 32, so
        // nothing overflows.
        "movl " OFF ", %eax\n"
        "shrl $3, " OFF "\n"
        "addq " BUF ", " OFFQ "\n"      // OFFQ = start
        "andl $7, %eax\n"
        "leal -32(%rax," CNTQ "), %eax\n" // eax = bits dropped from the start byte on
        "movl %eax, " LOOP "\n"
        "shrl $6, " LOOP "\n"           // LOOP = groups of eight whole bytes dropped
        "jz 3f\n"
        "2:\n"
        "movzbl (" OFFQ "), %r11d\n"    // reads the byte, keeps nothing
        "movzbl 1(" OFFQ "), %r11d\n"
        "movzbl 2(" OFFQ "), %r11d\n"
        "movzbl 3(" OFFQ "), %r11d\n"
        "movzbl 4(" OFFQ "), %r11d\n"
        "movzbl 5(" OFFQ "), %r11d\n"
        "movzbl 6(" OFFQ "), %r11d\n"
        "movzbl 7(" OFFQ "), %r11d\n"
        "addq $8, " OFFQ "\n"
        "decl " LOOP "\n"
        "jnz 2b\n"
        "3:\n"
        "movl %eax, " LOOP "\n"
        "shrl $3, " LOOP "\n"           // LOOP: whole bytes left to drop, 0..7, in its low 3 bits
        "testl $4, " LOOP "\n"
        "jz 6f\n"
        "movzbl (" OFFQ "), %r11d\n"    // four of them
        "movzbl 1(" OFFQ "), %r11d\n"
        "movzbl 2(" OFFQ "), %r11d\n"
        "movzbl 3(" OFFQ "), %r11d\n"
        "addq $4, " OFFQ "\n"
        "6:\n"
        "andl $3, " LOOP "\n"           // and the last 0..3 one at a time
        "jz 5f\n"
        "4:\n"
        "movzbl (" OFFQ "), %r11d\n"
        "incq " OFFQ "\n"
        "decl " LOOP "\n"
        "jnz 4b\n"
        "5:\n"
        // The last 32 bits cover bytes 0 to 3 from here, and byte 4 unless
        // they start at a byte's first bit; r11 is the base of byte 4.
        "movq " OFFQ ", %r11\n"
        "leaq 7f(%rip), " ZERO "\n"
        "movl %eax, %ecx\n"
        "andl $7, %ecx\n"               // ecx = their start bit; ZF when it is 0
        "cmovzq " ZERO ", %r11\n"
        "movb (" OFFQ "), %ah\n"
        "movb 1(" OFFQ "), %al\n"
        "shll $16, %eax\n"
        "movb 2(" OFFQ "), %ah\n"
        "movb 3(" OFFQ "), %al\n"
        "shlq $8, %rax\n"
        "movb 4(%r11), %al\n"
        "addl $24, %ecx\n"
        "shlq %cl, %rax\n"
        "shrq $32, %rax\n"
        "9:\n"
        "ret\n"
        // The bytes that the loads of a short field read instead of the
        // buffer's: read-only, and the library's only data.
        RODATA_BEGIN
        ".p2align 3\n"
        "7:\n"
        ".quad 0\n"
        RODATA_END);
}
