// libFuzzer target: bits2int, and quillet_inline.h's form of it, against
// the model, in the guarded fixture. Widths run from -8 to 119; a call that
// differs or strays aborts.
#include "fuzz_input.h"
#include "library.h"
#include "model.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GuardedBuffer guarded;
    FuzzCall call = decodeFuzzInput(data, size, 8 + 16);
    int32_t bitCount = call.width % 128 - 8;
    int32_t expected = model::read(call.bytes, call.bitOffset, bitCount);
    for (const Exports *form : {&quillet(), &inlineForm}) {
        std::optional<int32_t> result = guarded.read(*form, call.bytes, call.bitOffset, bitCount,
                                                     model::readable(call.bitOffset, bitCount), call.guard);
        if (!result || *result != expected) {
            std::fprintf(stderr, "%s at %u, width %d: %s, model 0x%X\n",
                         form == &inlineForm ? "quillet_bits2int" : "bits2int", call.bitOffset, bitCount,
                         result ? "differs" : "touched a byte outside the field", static_cast<unsigned>(expected));
            std::abort();
        }
    }
    return 0;
}
