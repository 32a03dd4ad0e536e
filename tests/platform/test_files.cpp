#include "tests/platform/test_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/file_service.h"

namespace platform_tests {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calshost-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

std::vector<uint8_t> readWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

OpenFile::OpenFile(const std::string& name, int32_t flags, int32_t mode)
    : handle_(fileOpen(name.c_str(), flags, mode)) {}

OpenFile::~OpenFile() {
    if (handle_ >= 0) fileClose(handle_);
}

int32_t OpenFile::position() const {
    return fileSeek(handle_, 0, seekFromCurrent);
}

}  // namespace platform_tests
