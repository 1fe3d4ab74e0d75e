/*
 * Runs one library call on bytes laid against an inaccessible page and turns a fault into an empty
 * result. Both calls place the bytes first, then run the export inside platform::completes, and a
 * write finally collects the bytes from where they were placed. The data pages are shared by all
 * calls on an object, so an origin holds only until the next placement.
 */
#include "guarded_buffer.h"

#include <algorithm>
#include <cstdlib>

using platform::Access;

// Capacity is rounded up to whole pages: with 4096-byte pages, 4097 gives 8192. Members initialise
// in declaration order, and each one here uses those before it.
GuardedBuffer::GuardedBuffer(size_t capacity)
    : page_(platform::pageSize()),
      dataBytes_((capacity + page_ - 1) / page_ * page_),
      mapping_(static_cast<uint8_t *>(platform::reserve(dataBytes_ + 2 * page_))),
      dataBegin_(mapping_ + page_),
      dataEnd_(dataBegin_ + dataBytes_)
{
}

GuardedBuffer::~GuardedBuffer()
{
    platform::release(mapping_, dataBytes_ + 2 * page_);
}

uint8_t *GuardedBuffer::place(const std::vector<uint8_t> &bytes, model::ByteRange range, Guard guard,
                              Access access)
{
    // Cases keep their bytes within a page of the guard, so bytes[0] stays
    // inside the mapping even when it lies in the guard page.
    if (range.last >= bytes.size() || bytes.size() > std::min(dataBytes_, page_))
        std::abort();
    if (!range.any) {
        platform::setAccess(dataBegin_, dataBytes_, Access::None);
        return dataBegin_;
    }
    // An earlier call may have left the pages read-only or closed, so they are opened before
    // copying.
    platform::setAccess(dataBegin_, dataBytes_, Access::ReadWrite);
    // With 8 bytes and range 1 to 2, After puts bytes[2] last before the guard and drops bytes[3]
    // onwards; Before puts bytes[1] at dataBegin_ and drops bytes[0].
    uint8_t *origin = guard == Guard::After ? dataEnd_ - (range.last + 1) : dataBegin_ - range.first;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (origin + i >= dataBegin_ && origin + i < dataEnd_)
            origin[i] = bytes[i];
    platform::setAccess(dataBegin_, dataBytes_, access);
    return origin;
}

std::vector<uint8_t> GuardedBuffer::contents(const std::vector<uint8_t> &bytes, const uint8_t *origin) const
{
    std::vector<uint8_t> now = bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (origin + i >= dataBegin_ && origin + i < dataEnd_)
            now[i] = origin[i];
    return now;
}

std::optional<int32_t> GuardedBuffer::read(const Exports &library, const std::vector<uint8_t> &bytes,
                                           uint32_t bitOffset, int32_t bitCount,
                                           model::ByteRange readable, Guard guard)
{
    const uint8_t *origin = place(bytes, readable, guard, Access::Read);
    int32_t result = 0;
    if (!platform::completes([&] { result = library.bits2int(origin, bitOffset, bitCount); }))
        return std::nullopt;
    return result;
}

std::optional<std::vector<uint8_t>> GuardedBuffer::write(const Exports &library,
                                                         const std::vector<uint8_t> &bytes,
                                                         uint32_t bitOffset, int32_t bitCount,
                                                         uint32_t value, model::ByteRange writable,
                                                         Guard guard)
{
    uint8_t *origin = place(bytes, writable, guard, Access::ReadWrite);
    if (!platform::completes([&] { library.int2bits(origin, bitOffset, bitCount, value); }))
        return std::nullopt;
    // With no writable byte the data pages are closed, and contents would fault reading them.
    return writable.any ? contents(bytes, origin) : bytes;
}
