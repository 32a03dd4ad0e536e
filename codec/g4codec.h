// A CCITT Group 4 (ITU-T T.6) codec for bi-level images.
// Pixels: rows of `stride` bytes, most significant bit first, 1 = black.
// Knows nothing of files or host records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace g4 {

// Results of the codec. Negative values are failures, one per cause.
enum Status : int32_t {
    statusOk = 1,
    statusInvalidCode = -101,       // a bit pattern that is no T.6 code
    statusRunPastLineEnd = -102,    // a run or changing element beyond the end of the line
    statusDataEndedEarly = -103,    // the data ends before the last row is decoded
    statusUncompressedMode = -104,  // the T.6 uncompressed-mode extension is not supported
    statusBadArguments = -105,      // width, height, stride or buffers out of range
    // No memory for the rows the coder works on. The number is the one the codec service gives
    // for memory it cannot have, so that every caller reports both alike.
    statusNoMemory = -110,
};

// The widest row the codec takes: positions on a row, and the count of 64-bit words that hold
// it, are int32_t.
constexpr int32_t largestWidth = INT32_MAX - 63;

// Appends the Group 4 code of the image to `out`, ending with EOFB and zero bits to the byte
// boundary.
Status encode(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
              std::vector<uint8_t>& out);

// Decodes `size` bytes into `height` rows of `width` pixels. A stream that ends without EOFB
// once every row is decoded is fine. On failure every row not decoded is left white.
Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride);

// Decodes `size` bytes as `decode` does and gives its result, holding one row of pixels, not
// the image: a check of coded data that is to be copied.
Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height);

// How far a decode got: the rows decoded whole (all of them on success), and the bits of the
// data read by then (on success, up to the end of the last row's codes, before any EOFB).
struct DecodeProgress {
    int32_t rows = 0;
    std::size_t bitsRead = 0;
};

// As `decode` and `check`, and reports how far they got, also on failure: salvage keeps the
// rows before the damage, and checks say where a stream broke or ended.
Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride, DecodeProgress* progress);
Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
             DecodeProgress* progress);

}  // namespace g4
