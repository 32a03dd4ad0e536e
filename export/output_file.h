// Puts bytes at a path whole or not at all: they go to a temporary file beside it, reach the
// disk, and only then take the path's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cals::exports {

// 1, or CALS_E_CREATE_FAILED / CALS_E_WRITE_FAILED with the system's words in `message`.
int writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                   std::string& message);

}  // namespace cals::exports
