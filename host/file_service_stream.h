// A handle of the host's file service as a byte stream: every read, write and seek is one call
// of the service, with the same arguments, so a format module read through it asks the host
// for exactly the bytes it would ask for by handle.
#pragma once

#include <cstdint>

#include "host/file_service.h"
#include "io/byte_stream.h"

class FileServiceStream final : public cals::ByteStream {
  public:
    explicit FileServiceStream(int32_t file) : file_(file) {}
    int32_t read(void* buffer, int32_t count) override { return fileRead(file_, buffer, count); }
    int32_t write(const void* buffer, int32_t count) override {
        return fileWrite(file_, buffer, count);
    }
    int32_t seek(int32_t offset, int32_t origin) override {
        return fileSeek(file_, offset, origin);
    }
    int32_t handle() const { return file_; }

  private:
    int32_t file_;
};
