// Memory as a file: a block the caller owns, read in place, and a growing block written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/byte_stream.h"

namespace cals {

// Reads a block in place. Bytes beyond 2^31 - 1 cannot be reached, as in a file.
class MemoryReader final : public ByteStream {
  public:
    MemoryReader(const void* data, std::size_t size);
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t seek(int32_t offset, int32_t origin) override;

  private:
    const uint8_t* data_;
    int64_t size_;
    int64_t position_ = 0;
};

// Collects what is written; seeking back and writing over, as the savers do, is fine.
class MemoryWriter final : public ByteStream {
  public:
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace cals
