/*
 * Opens a handle through the file service, closes it on destruction unless opening gave a negative
 * value, and reads the position with a seek that moves nothing.
 */
#include "tests/platform/test_files.h"

#include "host/file_service.h"

namespace platform_tests {

OpenFile::OpenFile(const std::string& name, int32_t flags, int32_t mode)
    : handle_(fileOpen(name.c_str(), flags, mode)) {}

OpenFile::~OpenFile() {
    if (handle_ >= 0) fileClose(handle_);
}

int32_t OpenFile::position() const {
    return fileSeek(handle_, 0, seekFromCurrent);
}

}  // namespace platform_tests
