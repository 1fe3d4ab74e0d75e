// libFuzzer target: int2bits, and quillet_inline.h's form of it, against
// the model, in the guarded fixture, comparing the whole buffer. Widths run from -6 to 41 for inputs whose
// width byte is below 240, and the extremes -2^31 and 2^31 - 1 above it.
#include "fuzz_input.h"
#include "library.h"
#include "model.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GuardedBuffer guarded;
    FuzzCall call = decodeFuzzInput(data, size, 8 + 5);
    int32_t bitCount = call.width < 240 ? call.width % 48 - 6 : call.width % 2 ? INT32_MAX : INT32_MIN;
    std::vector<uint8_t> expected = call.bytes;
    model::write(expected, call.bitOffset, bitCount, call.value);
    for (const Exports *form : {&quillet(), &inlineForm}) {
        std::optional<std::vector<uint8_t>> after =
            guarded.write(*form, call.bytes, call.bitOffset, bitCount, call.value,
                          model::writable(call.bitOffset, bitCount, call.value), call.guard);
        if (!after || *after != expected) {
            std::fprintf(stderr, "%s 0x%X at %u, width %d: %s\n", form == &inlineForm ? "quillet_int2bits" : "int2bits",
                         call.value, call.bitOffset, bitCount,
                         after ? "buffer differs from the model" : "touched a byte it must leave alone");
            std::abort();
        }
    }
    return 0;
}
