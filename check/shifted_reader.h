// A file in memory read as though its bytes began `shift` bytes later (or earlier): the walk
// over a Type 2 body finds it at byte 2048, and a header that a lenient reading ends elsewhere
// puts it there. Positions before the file's first byte cannot be reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_stream.h"

class ShiftedReader final : public cals::ByteStream {
  public:
    ShiftedReader(const uint8_t* data, std::size_t size, int64_t shift)
        : data_(data), size_(static_cast<int64_t>(size)), shift_(shift) {}
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t seek(int32_t offset, int32_t origin) override;

  private:
    const uint8_t* data_;
    int64_t size_;
    int64_t shift_;
    int64_t position_ = 0;  // as the walk counts it
};
