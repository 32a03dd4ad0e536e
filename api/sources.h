// Where a public call reads from: a path it opens, or a block of memory read in place.
#pragma once

#include <cstddef>
#include <memory>

#include "io/byte_stream.h"

namespace cals {

class Source {
  public:
    // A file to read; result() tells whether it opened.
    explicit Source(const char* path);
    // A block of memory, read in place.
    Source(const void* data, std::size_t size);
    // CALS_OK, or why there is nothing to read.
    int result() const { return result_; }
    ByteStream& stream() { return *stream_; }

  private:
    std::unique_ptr<ByteStream> stream_;
    int result_;
};

}  // namespace cals
