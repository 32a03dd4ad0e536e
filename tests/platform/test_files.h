// Real files for the platform tests: a private temporary folder, whole-file reads and writes,
// and handles that close themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace platform_tests {

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

// A file service handle, closed when it goes out of scope.
class OpenFile {
  public:
    OpenFile(const std::string& name, int32_t flags, int32_t mode);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int32_t handle() const { return handle_; }
    int32_t position() const;

  private:
    int32_t handle_;
};

}  // namespace platform_tests
