/*
 * Forwards stream calls to the system's file functions through one owned handle.
 */
#include "api/system_file_stream.h"

#include "io/system_files.h"

namespace cals {

SystemFileStream::SystemFileStream(const char* path, int32_t flags, int32_t mode)
    : file_(systemFileOpen(path, flags, mode)) {}

SystemFileStream::~SystemFileStream() {
    close();
}

int32_t SystemFileStream::read(void* buffer, int32_t count) {
    return systemFileRead(file_, buffer, count);
}

int32_t SystemFileStream::write(const void* buffer, int32_t count) {
    return systemFileWrite(file_, buffer, count);
}

int32_t SystemFileStream::seek(int32_t offset, int32_t origin) {
    return systemFileSeek(file_, offset, origin);
}

bool SystemFileStream::close() {
    // A second close, such as the destructor's, must not reach a number that the system may have
    // reused. The destructor drops the result, so writers should call close() themselves.
    if (file_ < 0) return true;
    bool closed = systemFileClose(file_) == 0;
    file_ = -1;
    return closed;
}

}  // namespace cals
