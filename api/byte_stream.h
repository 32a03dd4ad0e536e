// A byte source and sink that behaves as a file of the file service: reads and writes move the
// position, positions fit in 31 bits, and a result other than the count asked is a failure.
#pragma once

#include <cstdint>

namespace cals {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // The bytes transferred (fewer at the end), or -1.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    // The new position from the start, or -1; origins as the file service's.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
};

}  // namespace cals
