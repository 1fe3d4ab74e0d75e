/* The IPv4 header of the demo host, read and written with quillet_inline.h:
 * every field's position and width is a constant in the code, and the two
 * functions are compiled into it, with no library to load or link. It
 * prints the fields, packs them again into a zeroed buffer and checks that
 * the same bytes come back: exit code 0 when they do, 1 when they differ.
 *
 *     usage: quillet-inline-ipv4
 */
#include <quillet_inline.h>

#include <inttypes.h>
#include <stdio.h>

/* A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment. */
static const uint8_t header[20] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                   0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};

struct Ipv4 {
    uint32_t version, headerLength, dscp, ecn, totalLength, identification, flags,
        fragmentOffset, timeToLive, protocol, checksum, source, destination;
};

/* A 32-bit field comes back as its bit pattern in an int32_t. */
static struct Ipv4 unpack(const uint8_t *bytes)
{
    struct Ipv4 h;
    h.version        = (uint32_t)quillet_bits2int(bytes, 0, 4);
    h.headerLength   = (uint32_t)quillet_bits2int(bytes, 4, 4);
    h.dscp           = (uint32_t)quillet_bits2int(bytes, 8, 6);
    h.ecn            = (uint32_t)quillet_bits2int(bytes, 14, 2);
    h.totalLength    = (uint32_t)quillet_bits2int(bytes, 16, 16);
    h.identification = (uint32_t)quillet_bits2int(bytes, 32, 16);
    h.flags          = (uint32_t)quillet_bits2int(bytes, 48, 3);
    h.fragmentOffset = (uint32_t)quillet_bits2int(bytes, 51, 13);
    h.timeToLive     = (uint32_t)quillet_bits2int(bytes, 64, 8);
    h.protocol       = (uint32_t)quillet_bits2int(bytes, 72, 8);
    h.checksum       = (uint32_t)quillet_bits2int(bytes, 80, 16);
    h.source         = (uint32_t)quillet_bits2int(bytes, 96, 32);
    h.destination    = (uint32_t)quillet_bits2int(bytes, 128, 32);
    return h;
}

/* Into a zeroed buffer, in ascending order: by the writer's rules every
 * field then reads back as written (quillet.h). */
static void pack(uint8_t *bytes, const struct Ipv4 *h)
{
    quillet_int2bits(bytes, 0, 4, h->version);
    quillet_int2bits(bytes, 4, 4, h->headerLength);
    quillet_int2bits(bytes, 8, 6, h->dscp);
    quillet_int2bits(bytes, 14, 2, h->ecn);
    quillet_int2bits(bytes, 16, 16, h->totalLength);
    quillet_int2bits(bytes, 32, 16, h->identification);
    quillet_int2bits(bytes, 48, 3, h->flags);
    quillet_int2bits(bytes, 51, 13, h->fragmentOffset);
    quillet_int2bits(bytes, 64, 8, h->timeToLive);
    quillet_int2bits(bytes, 72, 8, h->protocol);
    quillet_int2bits(bytes, 80, 16, h->checksum);
    quillet_int2bits(bytes, 96, 32, h->source);
    quillet_int2bits(bytes, 128, 32, h->destination);
}

static void printAddress(const char *name, uint32_t address)
{
    printf("%-16s %" PRIu32 ".%" PRIu32 ".%" PRIu32 ".%" PRIu32 "\n", name, address >> 24,
           address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}

int main(void)
{
    struct Ipv4 h = unpack(header);
    uint8_t packed[sizeof header] = {0};
    size_t i;

    printf("%-16s %" PRIu32 "\n", "version", h.version);
    printf("%-16s %" PRIu32 " words\n", "header length", h.headerLength);
    printf("%-16s %" PRIu32 ", ECN %" PRIu32 "\n", "DSCP", h.dscp, h.ecn);
    printf("%-16s %" PRIu32 " bytes\n", "total length", h.totalLength);
    printf("%-16s %" PRIu32 "\n", "identification", h.identification);
    printf("%-16s 0x%" PRIX32 ", fragment offset %" PRIu32 "\n", "flags", h.flags, h.fragmentOffset);
    printf("%-16s %" PRIu32 "\n", "time to live", h.timeToLive);
    printf("%-16s %" PRIu32 "\n", "protocol", h.protocol);
    printf("%-16s 0x%04" PRIX32 "\n", "header checksum", h.checksum);
    printAddress("source", h.source);
    printAddress("destination", h.destination);

    pack(packed, &h);
    for (i = 0; i < sizeof header; ++i)
        if (packed[i] != header[i]) {
            printf("repacked header differs at byte %u: %02X, not %02X\n", (unsigned)i, packed[i],
                   header[i]);
            return 1;
        }
    printf("repacked %u bytes: identical\n", (unsigned)sizeof header);
    return 0;
}
