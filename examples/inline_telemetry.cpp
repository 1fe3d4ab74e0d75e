// A telemetry packet built and read with quillet_inline.h from C++11: each
// field is a type whose position and width are template arguments, so every
// call has them as constants, and the two functions are compiled into the
// program, with no library to load or link. It packs one packet into a
// zeroed buffer, compares its bytes with the packet below and reads each
// field back: exit code 0 when all agree, 1 otherwise.
//
//   usage: quillet-inline-telemetry
#include <quillet_inline.h>

#include <cstdio>
#include <cstring>

template <uint32_t Position, int32_t Width>
struct Field {
    static uint32_t read(const uint8_t *packet)
    {
        return static_cast<uint32_t>(quillet_bits2int(packet, Position, Width));
    }
    static void write(uint8_t *packet, uint32_t value) { quillet_int2bits(packet, Position, Width, value); }
};

// A CCSDS space packet: the 6-byte primary header, then a payload of three
// 12-bit sensor readings and a 4-bit status.
using Version = Field<0, 3>;
using Type = Field<3, 1>;            // 0: telemetry
using SecondaryHeader = Field<4, 1>; // 0: none
using Apid = Field<5, 11>;           // the application that sent it
using SequenceFlags = Field<16, 2>;  // 3: unsegmented
using SequenceCount = Field<18, 14>;
using DataLength = Field<32, 16>;    // payload bytes minus 1
using Temperature = Field<48, 12>;
using Voltage = Field<60, 12>;
using Current = Field<72, 12>;
using Status = Field<84, 4>;

static const uint8_t expected[11] = {0x05, 0xA3, 0xDF, 0x2A, 0x00, 0x04, 0x9C, 0x47, 0xFF, 0x0A, 0x5B};

static int failures = 0;

static void check(const char *name, uint32_t got, uint32_t want)
{
    std::printf("%-16s 0x%X%s\n", name, got, got == want ? "" : "  WRONG");
    failures += got != want;
}

int main()
{
    // Into zeros, in ascending order: by the writer's rules every field
    // then reads back as written (quillet.h).
    uint8_t packet[sizeof expected] = {};
    Version::write(packet, 0);
    Type::write(packet, 0);
    SecondaryHeader::write(packet, 0);
    Apid::write(packet, 0x5A3);
    SequenceFlags::write(packet, 3);
    SequenceCount::write(packet, 0x1F2A);
    DataLength::write(packet, 4);
    Temperature::write(packet, 0x9C4);
    Voltage::write(packet, 0x7FF);
    Current::write(packet, 0x0A5);
    Status::write(packet, 0xB);
    check("packet as built", std::memcmp(packet, expected, sizeof expected) == 0, 1);

    check("APID", Apid::read(packet), 0x5A3);
    check("sequence flags", SequenceFlags::read(packet), 3);
    check("sequence count", SequenceCount::read(packet), 0x1F2A);
    check("data length", DataLength::read(packet), 4);
    check("temperature", Temperature::read(packet), 0x9C4);
    check("voltage", Voltage::read(packet), 0x7FF);
    check("current", Current::read(packet), 0x0A5);
    check("status", Status::read(packet), 0xB);
    check("version, type", Version::read(packet) << 1 | Type::read(packet), 0);
    check("secondary header", SecondaryHeader::read(packet), 0);

    std::printf("telemetry: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
