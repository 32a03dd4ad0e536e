// Writes one deflate block of literals and copies chosen by the caller, with Huffman codes made
// for them: how rows that repeat the row above (or are blank) are coded without searching for
// matches, between the streams a compressor makes of the other rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cals::exports {

// A literal byte (distance 0), or a copy of `length` bytes (3 or more, of any size) from
// `distance` (1 to 32768) bytes back.
struct DeflateToken {
    uint32_t length = 0;
    uint32_t distance = 0;
    uint8_t literal = 0;
};

inline DeflateToken literalToken(uint8_t byte) {
    return DeflateToken{1, 0, byte};
}
inline DeflateToken copyToken(uint32_t length, uint32_t distance) {
    return DeflateToken{length, distance, 0};
}

// Raw deflate data of one block of `tokens` with dynamic codes. A final block ends the stream;
// any other is followed by an empty stored block, so that the data ends on a byte boundary and
// the next stream can follow it. A copy may reach back into whatever precedes the block in the
// stream. False for a token outside the ranges above.
bool writeDeflateBlock(const std::vector<DeflateToken>& tokens, bool final,
                       std::vector<uint8_t>& out);

// The bits such a block of valid `tokens` takes, from its header to its end-of-block code:
// what choosing between two ways of writing the same bytes needs.
std::size_t deflateBlockBits(const std::vector<DeflateToken>& tokens);

}  // namespace cals::exports
