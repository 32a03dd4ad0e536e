// Where one piece of a file's Group 4 code lies: the stream of a Type 1 page, or one 512 x 512
// tile. The one description of "where the code is" that locating, loading, copying and
// checking share.
#pragma once

#include <cstdint>

struct CodedPiece {
    int64_t offset = 0;  // from the start of the file
    uint32_t length = 0;
    bool uncompressed = false;  // a tile stored as 512 rows of 64 bytes
};
