// See compiled_in.h. QUILLET_BENCH_COMPILED_IN names the function that
// hands out this compiler's comparators. Everything else here has internal
// linkage, so that the two compilers' copies stay apart.
#include "compiled_in.h"

#include "header.h"
#include "quillet_inline.h"

#ifdef QUILLET_BENCH_GSTREAMER
#  include <gst/base/gstbitreader.h>
#  include <gst/base/gstbitwriter.h>
#endif

namespace {

// Gives the inline functions the static read and write that header::read and header::pack take
// through their Api type parameter.
struct Inline {
    static int32_t read(const uint8_t *b, uint32_t o, int32_t c) { return quillet_bits2int(b, o, c); }
    static void write(uint8_t *b, uint32_t o, int32_t c, uint32_t v) { quillet_int2bits(b, o, c, v); }
};

// The sum wraps modulo 2^32 and serves only to give every read a use, so that the compiler cannot
// drop the loop; a count of 0 returns 0.
uint32_t read(const uint8_t *buffer, const Field *fields, size_t count)
{
    uint32_t sum = 0;
    for (const Field *f = fields; f != fields + count; ++f)
        sum += static_cast<uint32_t>(quillet_bits2int(buffer, f->bitOffset, f->bitCount));
    return sum;
}

void pack(uint8_t *buffer, const Field *fields, size_t count)
{
    for (const Field *f = fields; f != fields + count; ++f)
        quillet_int2bits(buffer, f->bitOffset, f->bitCount, f->value);
}

uint32_t headerRead(const uint8_t *buffer, size_t count)
{
    return header::read<Inline>(buffer, count);
}

void headerPack(uint8_t *buffer, size_t count, const uint32_t *values)
{
    header::pack<Inline>(buffer, count, values);
}

#ifdef QUILLET_BENCH_GSTREAMER
// The headers as one run of fields, read and written in order by one
// reader and one writer, each field's width a constant.
template <size_t... K>
uint32_t gstReadOne(GstBitReader &reader, std::index_sequence<K...>)
{
    // The comma fold runs left to right, so the reader steps through the widths in header order.
    uint32_t sum = 0;
    ((sum += gst_bit_reader_get_bits_uint32_unchecked(&reader, static_cast<guint>(header::widths[K]))), ...);
    return sum;
}

// Value K goes out with width K, in order, since the writer appends at its own position.
template <size_t... K>
void gstPackOne(GstBitWriter &writer, const uint32_t *values, std::index_sequence<K...>)
{
    (gst_bit_writer_put_bits_uint32_unchecked(&writer, values[K], static_cast<guint>(header::widths[K])), ...);
}

uint32_t gstHeaderRead(const uint8_t *buffer, size_t count)
{
    GstBitReader reader;
    // One reader serves all headers: each starts where the last one's widths ended, and the
    // unchecked reads never test the size given here.
    gst_bit_reader_init(&reader, buffer, static_cast<guint>(count * header::bytes));
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += gstReadOne(reader, std::make_index_sequence<header::fieldCount>());
    return sum;
}

void gstHeaderPack(uint8_t *buffer, size_t count, const uint32_t *values)
{
    GstBitWriter writer;
    // FALSE says that the buffer holds no valid bits yet, so writing starts at bit 0 instead of
    // after the existing data.
    gst_bit_writer_init_with_data(&writer, buffer, static_cast<guint>(count * header::bytes), FALSE);
    // VALUES must hold count * header::fieldCount entries; header 2 starts at entry 2 *
    // header::fieldCount.
    for (size_t i = 0; i < count; ++i)
        gstPackOne(writer, values + i * header::fieldCount, std::make_index_sequence<header::fieldCount>());
}
#endif

} // namespace

CompiledIn QUILLET_BENCH_COMPILED_IN()
{
#ifdef QUILLET_BENCH_GSTREAMER
    // The order must match CompiledIn's members: read and headerRead differ in type, but
    // headerRead and gstHeaderRead do not, so swapping those would still compile.
    return {read, pack, headerRead, headerPack, gstHeaderRead, gstHeaderPack};
#else
    return {read, pack, headerRead, headerPack, nullptr, nullptr};
#endif
}
