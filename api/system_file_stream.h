// A file of the system as a stream: opened by path, closed with the stream.
#pragma once

#include <cstdint>

#include "io/byte_stream.h"

namespace cals {

class SystemFileStream final : public ByteStream {
  public:
    // Flags and mode as the file service's.
    SystemFileStream(const char* path, int32_t flags, int32_t mode);
    ~SystemFileStream() override;
    SystemFileStream(const SystemFileStream&) = delete;
    SystemFileStream& operator=(const SystemFileStream&) = delete;
    bool isOpen() const { return file_ >= 0; }
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    // Closes now; false when the system reports a failure (a write it could not finish).
    bool close();

  private:
    int32_t file_;
};

}  // namespace cals
