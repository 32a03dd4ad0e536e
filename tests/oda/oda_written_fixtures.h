// Bodies written by our own preamble writer through the host doubles, and a fresh start of the
// doubles for each test case.
#pragma once

#include <string>

#include "tests/oda/oda_fixtures.h"

namespace odafixtures {

// The Type 2 file our saver writes for a bitmap, with tiles of the given coded lengths (0xC0 +
// tile number as data), built with our own preamble writer through the file double.
Bytes writtenFile(int32_t width, int32_t height, int32_t resolution,
                  const std::vector<uint32_t>& tileLengths);
// The same document without its text header.
Bytes writtenDocument(int32_t width, int32_t height, int32_t resolution,
                      const std::vector<uint32_t>& tileLengths);

// Resets the file, codec and memory doubles and stores one file.
void putOnly(const std::string& name, const Bytes& bytes);

}  // namespace odafixtures
