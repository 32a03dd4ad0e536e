// Where one piece of a file's Group 4 code lies: the stream of a Type 1 page, or one 512 x 512
// tile. The one description of "where the code is" that locating, loading, copying and
// checking share.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodedPiece {
    int64_t offset = 0;  // from the start of the file
    uint32_t length = 0;
    bool uncompressed = false;  // a tile stored as 512 rows of 64 bytes
};

// A piece's code in memory: the bytes that a caller gives for a save, or a span of the bytes
// that a page holds on to.
struct CodedBytes {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    bool uncompressed = false;  // a tile stored as 512 rows of 64 bytes
};
