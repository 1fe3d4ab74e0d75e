// The x86 and x86-64 assembly against the portable body (quillet_inline.h),
// in one process, call by call: the same random and edge arguments, the same
// results and the same bytes, and every register that the calling
// convention preserves (and the stack pointer) as it was. Each call into the
// library goes through checkedCall, which fills those registers with marks
// before the call and hands them back after it; a callee that clobbers one,
// built here in assembly, shows that the check sees it.
#include "library.h"
#include "quillet_inline.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace {

#if defined(__x86_64__)
using Word = uint64_t;
// rbx, rbp, r12 to r15, then rsp before and after the call.
constexpr size_t preserved = 6;
#else
using Word = uint32_t;
// ebx, esi, edi, ebp, then esp before and after the call.
constexpr size_t preserved = 4;
#endif
using Registers = std::array<Word, preserved + 2>;

} // namespace

// checkedCall(function, arguments, registers): calls function with the four
// words of `arguments` as its first four arguments, the preserved registers
// loaded from registers[0 .. preserved - 1], and stores them back there
// after the call, with the stack pointer before and after it in the last
// two words. Returns what the function returns. clobbersPreserved is a
// callee that returns with its first preserved register changed.
extern "C" Word checkedCall(const void *function, const Word *arguments, Word *registers);
extern "C" void clobbersPreserved();

#if defined(__x86_64__)
asm(R"(
    .text
    .globl checkedCall
    .hidden checkedCall
    .type checkedCall, @function
checkedCall:
    push %rbp
    push %rbx
    push %r12
    push %r13
    push %r14
    push %r15
    sub $24, %rsp            # 16-byte aligned again; keeps function and registers
    mov %rdi, (%rsp)
    mov %rdx, 8(%rsp)
    mov %rsi, %rax
    mov (%rdx), %rbx
    mov 8(%rdx), %rbp
    mov 16(%rdx), %r12
    mov 24(%rdx), %r13
    mov 32(%rdx), %r14
    mov 40(%rdx), %r15
    mov %rsp, 48(%rdx)
    mov (%rax), %rdi
    mov 8(%rax), %rsi
    mov 16(%rax), %rdx
    mov 24(%rax), %rcx
    call *(%rsp)
    mov 8(%rsp), %r11
    mov %rbx, (%r11)
    mov %rbp, 8(%r11)
    mov %r12, 16(%r11)
    mov %r13, 24(%r11)
    mov %r14, 32(%r11)
    mov %r15, 40(%r11)
    mov %rsp, 56(%r11)
    add $24, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rbx
    pop %rbp
    ret
    .size checkedCall, .-checkedCall

    .globl clobbersPreserved
    .hidden clobbersPreserved
    .type clobbersPreserved, @function
clobbersPreserved:
    not %rbx
    ret
    .size clobbersPreserved, .-clobbersPreserved
    .section .note.GNU-stack,"",@progbits
    .text
)");
#elif defined(__i386__)
asm(R"(
    .text
    .globl checkedCall
    .hidden checkedCall
    .type checkedCall, @function
checkedCall:
    push %ebp
    push %ebx
    push %esi
    push %edi
    mov 24(%esp), %eax       # arguments
    mov 28(%esp), %ecx       # registers
    mov 20(%esp), %edx       # function
    sub $12, %esp            # 16-byte aligned at the call
    mov %ecx, (%esp)
    mov %edx, 4(%esp)
    pushl 12(%eax)
    pushl 8(%eax)
    pushl 4(%eax)
    pushl (%eax)
    mov (%ecx), %ebx
    mov 4(%ecx), %esi
    mov 8(%ecx), %edi
    mov 12(%ecx), %ebp
    mov %esp, 16(%ecx)
    call *20(%esp)
    mov 16(%esp), %ecx
    mov %ebx, (%ecx)
    mov %esi, 4(%ecx)
    mov %edi, 8(%ecx)
    mov %ebp, 12(%ecx)
    mov %esp, 20(%ecx)
    add $28, %esp
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret
    .size checkedCall, .-checkedCall

    .globl clobbersPreserved
    .hidden clobbersPreserved
    .type clobbersPreserved, @function
clobbersPreserved:
    not %ebx
    ret
    .size clobbersPreserved, .-clobbersPreserved
    .section .note.GNU-stack,"",@progbits
    .text
)");
#endif

namespace {

constexpr unsigned seed = 20270102; // each failure names it
constexpr size_t bufferBytes = 256;  // the widest read, 1000 bits from bit 511, ends in byte 188

// Calls `function` through checkedCall with distinct marks in the preserved
// registers; fails the test if one of them or the stack pointer differs
// afterwards. Returns the function's result.
Word callChecked(const void *function, std::array<Word, 4> arguments, std::mt19937 &random)
{
    Registers marks{};
    for (size_t i = 0; i < preserved; ++i)
        marks[i] = static_cast<Word>(random()) << (sizeof(Word) * 4) ^ static_cast<Word>(random());
    Registers after = marks;
    Word result = checkedCall(function, arguments.data(), after.data());
    for (size_t i = 0; i < preserved; ++i)
        EXPECT_EQ(after[i], marks[i]) << "preserved register " << i << " changed";
    EXPECT_EQ(after[preserved], after[preserved + 1]) << "stack pointer changed";
    return result;
}

const void *address(Bits2Int function) { return reinterpret_cast<const void *>(function); }
const void *address(Int2Bits function) { return reinterpret_cast<const void *>(function); }

// The widths and values that matter most, then random ones in the range.
int32_t pickWidth(std::mt19937 &random, bool reader)
{
    static const int32_t edges[] = {INT32_MIN, -1, 0, 1, 7, 8, 9, 16, 24, 25, 31, 32, 33, 40, 64, 1000, INT32_MAX};
    if (random() % 4 == 0) {
        int32_t width = edges[random() % (sizeof edges / sizeof edges[0])];
        return reader && width == INT32_MAX ? 1000 : width;
    }
    return static_cast<int32_t>(random() % (reader ? 84 : 40)) - 3;
}

uint32_t pickValue(std::mt19937 &random)
{
    static const uint32_t edges[] = {0, 0xFFFFFFFF, 1, 0x80000000, 0x12345ABC};
    return random() % 4 == 0 ? edges[random() % 5] : static_cast<uint32_t>(random());
}

void fill(uint8_t *bytes, std::mt19937 &random)
{
    auto kind = random() % 3; // 00, FF or mixed bytes
    for (size_t i = 0; i < bufferBytes; ++i)
        bytes[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<uint8_t>(random());
}

TEST(AsmCheck, ReaderMatchesPortableBody)
{
    std::mt19937 random(seed);
    alignas(8) uint8_t bytes[bufferBytes];
    for (int round = 0; round < 20000; ++round) {
        fill(bytes, random);
        uint32_t bitOffset = static_cast<uint32_t>(random() % 512);
        int32_t bitCount = pickWidth(random, true);
        int32_t portable = quillet_bits2int(bytes + round % 8, bitOffset, bitCount);
        Word got = callChecked(address(quillet().bits2int),
                               {static_cast<Word>(reinterpret_cast<uintptr_t>(bytes + round % 8)), bitOffset,
                                static_cast<Word>(static_cast<uint32_t>(bitCount)), 0},
                               random);
        ASSERT_EQ(static_cast<int32_t>(static_cast<uint32_t>(got)), portable)
            << "seed " << seed << ", round " << round << ": bits2int at " << bitOffset << ", width " << bitCount;
        ASSERT_FALSE(HasFailure()) << "seed " << seed << ", round " << round;
    }
}

TEST(AsmCheck, WriterMatchesPortableBody)
{
    std::mt19937 random(seed + 1);
    alignas(8) uint8_t library[bufferBytes], portable[bufferBytes];
    for (int round = 0; round < 20000; ++round) {
        fill(library, random);
        std::memcpy(portable, library, bufferBytes);
        uint32_t bitOffset = static_cast<uint32_t>(random() % 512);
        int32_t bitCount = pickWidth(random, false);
        uint32_t value = pickValue(random);
        size_t shift = static_cast<size_t>(round % 8);
        quillet_int2bits(portable + shift, bitOffset, bitCount, value);
        callChecked(address(quillet().int2bits),
                    {static_cast<Word>(reinterpret_cast<uintptr_t>(library + shift)), bitOffset,
                     static_cast<Word>(static_cast<uint32_t>(bitCount)), value},
                    random);
        ASSERT_EQ(std::memcmp(library, portable, bufferBytes), 0)
            << "seed " << seed + 1 << ", round " << round << ": int2bits at " << bitOffset << ", width "
            << bitCount << ", value 0x" << std::hex << value;
        ASSERT_FALSE(HasFailure()) << "seed " << seed + 1 << ", round " << round;
    }
}

// The check itself: a callee that changes a preserved register is caught.
TEST(AsmCheck, CheckedCallSeesAClobberedRegister)
{
    Registers marks{1, 2, 3, 4};
    Registers after = marks;
    checkedCall(reinterpret_cast<const void *>(&clobbersPreserved), std::array<Word, 4>{}.data(), after.data());
    EXPECT_NE(after[0], marks[0]);
    for (size_t i = 1; i < preserved; ++i)
        EXPECT_EQ(after[i], marks[i]);
    EXPECT_EQ(after[preserved], after[preserved + 1]);
}

} // namespace
