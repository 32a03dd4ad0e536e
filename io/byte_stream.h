// The bytes a format module reads or writes: a file of the host's file service, a file of the
// system or a block of memory, each behind this one face. Reads and writes move the position,
// positions fit in 31 bits, and a result other than the count asked is a failure, as with the
// host's file service, so that a module does exactly the same reads over each of them.
#pragma once

#include <cstdint>

#include "host/seek_origins.h"

namespace cals {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // The bytes transferred (fewer at the end), or -1.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    // The new position from the start, or -1; origins as in host/seek_origins.h.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
};

}  // namespace cals
