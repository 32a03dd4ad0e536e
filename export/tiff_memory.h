// libtiff over bytes in memory: a TIFF is read from a block that the caller holds and written
// into a growing buffer, so that nothing reaches a file until the whole output is made.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cals::exports {

struct TiffMemory {
    std::vector<uint8_t> written;   // the file being written
    const uint8_t* read = nullptr;  // or the file being read
    std::size_t readSize = 0;
    uint64_t position = 0;
    std::string message;        // libtiff's last error or warning on this TIFF
    uint64_t messageCount = 0;  // how many errors and warnings libtiff has given on it
};

// Opens `memory` for reading ("r") or writing ("w"); null when libtiff refuses. The TIFF must be
// closed before `memory` goes. libtiff's errors and warnings on it go to `memory.message`.
TIFF* openTiffInMemory(TiffMemory& memory, const char* mode);

// Opens the file at `path` for reading, without mapping it (a file cut short meanwhile must
// not end the process); libtiff's errors and warnings go to `messages.message`.
TIFF* openTiffFile(const std::string& path, TiffMemory& messages);

}  // namespace cals::exports
