// Where a Group 4 stream's data ends, once a decode or check of it has read every row: behind
// its EOFB where one follows the last row's codes, else behind those codes. What comes after is
// no part of the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/g4codec.h"

namespace g4 {

struct StreamEnd {
    std::size_t bytes = 0;  // the stream's own bytes, to the end of its last whole byte
    bool eofb = false;      // whether an EOFB closes it
};

StreamEnd streamEnd(const uint8_t* data, std::size_t size, const DecodeProgress& progress);

}  // namespace g4
