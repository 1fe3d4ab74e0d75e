// A buffer whose bytes that a call may touch sit flush against an
// inaccessible page, on the side under test. Touching a byte beyond them on
// that side faults, and the fault is reported as a failed call rather than
// passing unnoticed; for the reader the bytes are also read-only, so any
// write faults too. Running a case once with each side guarded covers both
// directions.
#ifndef QUILLET_TESTS_GUARDED_BUFFER_H
#define QUILLET_TESTS_GUARDED_BUFFER_H

#include "library.h"
#include "model.h"
#include "platform.h"

#include <optional>
#include <vector>

enum class Guard { Before, After };

class GuardedBuffer {
public:
    // Room for `capacity` bytes of case data on the open side of the guard.
    explicit GuardedBuffer(size_t capacity = 4096);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    // bits2int over `bytes` with only `readable` accessible on the `guard`
    // side (no byte at all when it names none), all read-only. Empty if the
    // call touched anything else.
    std::optional<int32_t> read(const Exports &library, const std::vector<uint8_t> &bytes,
                                uint32_t bitOffset, int32_t bitCount,
                                model::ByteRange readable, Guard guard);

    // int2bits over `bytes` with only `writable` accessible on the `guard`
    // side (no byte at all when it names none). Returns the bytes afterwards,
    // or empty if the call touched anything else.
    std::optional<std::vector<uint8_t>> write(const Exports &library, const std::vector<uint8_t> &bytes,
                                              uint32_t bitOffset, int32_t bitCount, uint32_t value,
                                              model::ByteRange writable, Guard guard);

private:
    // Copies `bytes` with bytes[range.first] or bytes[range.last] meeting the
    // guard and leaves out the bytes beyond it, then gives the data pages
    // `access`; returns where bytes[0] lies. For a range of no byte, every
    // data page is inaccessible and bytes[0] lies at their start.
    uint8_t *place(const std::vector<uint8_t> &bytes, model::ByteRange range, Guard guard,
                   platform::Access access);
    // The placed bytes now, with the left-out ones as they were given.
    std::vector<uint8_t> contents(const std::vector<uint8_t> &bytes, const uint8_t *origin) const;

    size_t page_;
    size_t dataBytes_;
    uint8_t *mapping_; // guard page, data pages, guard page
    uint8_t *dataBegin_;
    uint8_t *dataEnd_;
};

#endif
