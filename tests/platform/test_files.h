// Real files for the platform tests: a private temporary folder, whole-file reads and writes,
// and handles that close themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform_tests {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};

void writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readWholeFile(const std::string& name);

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
