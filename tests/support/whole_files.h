// Whole-file reads and writes for tests; a file that cannot be read or written throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

void writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readWholeFile(const std::string& name);

}  // namespace test_support
