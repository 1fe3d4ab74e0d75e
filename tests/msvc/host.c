/*
 * A host as Visual Studio builds one: C compiled against quillet.h and
 * linked with quillet.lib, so the calls go to the DLL through the import
 * library. It brings no C runtime, only its own entry point, and its exit
 * code is the number of checks that failed.
 *
 * On x86 every call is also made through checkedCall, which fills ebx, esi,
 * edi and ebp with marks and records whether they and esp come back as
 * __stdcall promises (the callee pops its arguments). Callees that break
 * each promise show that checkedCall notices.
 */
#include "quillet.h"

static int failures;

static void expect(int holds)
{
    failures += !holds;
}

/* bits2int on the header's example and around it. */
static const struct {
    uint8_t bytes[5];
    uint32_t bitOffset;
    int32_t bitCount;
    int32_t value;
} reads[] = {
    {{0x05, 0x5E, 0x00, 0x00, 0x00}, 5, 12, 0xABC},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0, 32, -1},
    {{0x01, 0x23, 0x45, 0x67, 0x89}, 7, 32, (int32_t)0x91A2B3C4},
    {{0x01, 0x23, 0x45, 0x67, 0x89}, 4, 36, 0x23456789}, /* the last 32 bits */
    {{0xFF, 0x00, 0x00, 0x00, 0x00}, 0, 0, 0},
    {{0xFF, 0x00, 0x00, 0x00, 0x00}, 3, -5, 0},
};

/* int2bits into a zeroed buffer, and widths it refuses. */
static const struct {
    uint32_t bitOffset;
    int32_t bitCount;
    uint32_t value;
    uint8_t bytes[5];
} writes[] = {
    {5, 12, 0xABC, {0x05, 0x5E, 0x00, 0x00, 0x00}},
    {7, 32, 0x91A2B3C4, {0x01, 0x23, 0x45, 0x67, 0x88}},
    {0, 3, 0xFF, {0xE0, 0x00, 0x00, 0x00, 0x00}},
    {0, 0, 0xFF, {0x00, 0x00, 0x00, 0x00, 0x00}},
    {0, 33, 0xFF, {0x00, 0x00, 0x00, 0x00, 0x00}},
};

#define COUNT(table) (sizeof(table) / sizeof(table[0]))

static int sameBytes(const uint8_t *a, const uint8_t *b)
{
    for (int i = 0; i < 5; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

/* Zeroes five bytes with single stores: an initialiser or a plain loop may
 * become a call of memset, which this program without C runtime lacks. */
static void clearBytes(uint8_t *bytes)
{
    for (int i = 0; i < 5; ++i)
        ((volatile uint8_t *)bytes)[i] = 0;
}

#ifdef _M_IX86
typedef void (*AnyFunction)(void);

struct Call {
    AnyFunction function;
    uint32_t arguments[4];
    uint32_t argumentCount; /* 1 to 4 */
    uint32_t result;
    uint32_t intact; /* 1 when esp, ebx, esi, edi and ebp came back unchanged */
};

static struct Call *currentCall;
static uint32_t stackBefore;

/* Calls currentCall->function __stdcall with its arguments, ebx, esi, edi
 * and ebp set to marks; stores eax and whether the registers and esp came
 * back. */
static __declspec(naked) void checkedCall(void)
{
    __asm {
        push ebp
        push ebx
        push esi
        push edi
        mov eax, currentCall
        mov stackBefore, esp
        mov ecx, [eax + 20]
    pushArgument:
        push dword ptr [eax + 4 * ecx] ; arguments[ecx - 1], last one first
        dec ecx
        jnz pushArgument
        mov edx, [eax]
        mov ebx, 0x1B0B1B0B
        mov esi, 0x2C1C2C1C
        mov edi, 0x3D2D3D2D
        mov ebp, 0x4E3E4E3E
        call edx
        xor ecx, ecx
        cmp ebx, 0x1B0B1B0B
        jne done
        cmp esi, 0x2C1C2C1C
        jne done
        cmp edi, 0x3D2D3D2D
        jne done
        cmp ebp, 0x4E3E4E3E
        jne done
        cmp esp, stackBefore
        jne done
        inc ecx
    done:
        mov esp, stackBefore
        mov edx, currentCall
        mov [edx + 24], eax
        mov [edx + 28], ecx
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
    }
}

/* Three-argument callees that each break one promise. */
static __declspec(naked) void leavesArguments(void) { __asm ret }
static __declspec(naked) void changesEbx(void) { __asm xor ebx, ebx __asm ret 12 }
static __declspec(naked) void changesEsi(void) { __asm xor esi, esi __asm ret 12 }
static __declspec(naked) void changesEdi(void) { __asm xor edi, edi __asm ret 12 }
static __declspec(naked) void changesEbp(void) { __asm xor ebp, ebp __asm ret 12 }

static void checkTheChecker(void)
{
    static const AnyFunction broken[] = {leavesArguments, changesEbx, changesEsi, changesEdi,
                                         changesEbp};
    for (unsigned i = 0; i < COUNT(broken); ++i) {
        struct Call call = {broken[i], {0, 0, 0, 0}, 3, 0, 1};
        currentCall = &call;
        checkedCall();
        expect(!call.intact);
    }
}

static int32_t readChecked(const uint8_t *buffer, uint32_t bitOffset, int32_t bitCount)
{
    struct Call call = {(AnyFunction)bits2int, {(uint32_t)buffer, bitOffset, (uint32_t)bitCount, 0}, 3, 0, 0};
    currentCall = &call;
    checkedCall();
    expect(call.intact == 1);
    return (int32_t)call.result;
}

static void writeChecked(uint8_t *buffer, uint32_t bitOffset, int32_t bitCount, uint32_t value)
{
    struct Call call = {(AnyFunction)int2bits, {(uint32_t)buffer, bitOffset, (uint32_t)bitCount, value}, 4, 0, 0};
    currentCall = &call;
    checkedCall();
    expect(call.intact == 1);
}
#endif

int hostMain(void)
{
    for (unsigned i = 0; i < COUNT(reads); ++i) {
        expect(bits2int(reads[i].bytes, reads[i].bitOffset, reads[i].bitCount) == reads[i].value);
#ifdef _M_IX86
        expect(readChecked(reads[i].bytes, reads[i].bitOffset, reads[i].bitCount) == reads[i].value);
#endif
    }
    for (unsigned i = 0; i < COUNT(writes); ++i) {
        uint8_t buffer[5];
        clearBytes(buffer);
        int2bits(buffer, writes[i].bitOffset, writes[i].bitCount, writes[i].value);
        expect(sameBytes(buffer, writes[i].bytes));
#ifdef _M_IX86
        uint8_t again[5];
        clearBytes(again);
        writeChecked(again, writes[i].bitOffset, writes[i].bitCount, writes[i].value);
        expect(sameBytes(again, writes[i].bytes));
#endif
    }
#ifdef _M_IX86
    checkTheChecker();
#endif
    return failures;
}
