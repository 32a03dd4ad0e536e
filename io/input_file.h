// Reading an input file into memory within a bound, so that no file, pipe or device can make a
// reader hold more than the image it may describe needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cals::io {

// The most bytes an input whose pages stay within `maxPixels` (0: the default limit) can need:
// a byte a pixel, more than the 7 bits a pixel Group 4 code takes at worst and eight times a
// raster stored plain, and room for headers, tile tables and a document's other objects.
uint64_t inputByteLimit(uint64_t maxPixels);

// The file at `path`, whole, where it holds at most `limit` bytes; regular files, pipes and
// devices alike. CALS_OK; CALS_E_OPEN_FAILED or CALS_E_READ_FAILED with the system's words in
// `message`; CALS_E_IMAGE_TOO_LARGE where the file holds more than `limit` bytes (a regular
// file is refused from its size, before a byte is read); CALS_E_CODEC_NO_MEMORY where memory
// for the bytes cannot be had. `bytes` is left empty on failure.
int readInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                  std::string& message);

// The first `count` bytes of the file at `path`, or fewer where it is shorter; the results as
// readInputFile gives them.
int readFileStart(const std::string& path, std::size_t count, std::vector<uint8_t>& bytes,
                  std::string& message);

}  // namespace cals::io
