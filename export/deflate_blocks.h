// Walks the blocks of a raw deflate stream without keeping its output, to find where its final
// block starts and ends: what it takes to chain streams compressed apart (on several threads)
// into one, as PNG's single zlib stream needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cals::exports {

// The bit (from bit 0 of byte 0, least significant first) where the final block's header
// starts, and the bit just past its end-of-block code. False for a stream that is not whole
// and valid.
bool findFinalBlock(const uint8_t* data, std::size_t size, std::size_t& headerBit,
                    std::size_t& endBit);

// Turns a whole raw deflate stream into one that goes on: its final block marked as not
// final, and an empty stored block after it to return to a byte boundary (as zlib's sync flush
// does). False when the stream cannot be walked.
bool openDeflateEnd(std::vector<uint8_t>& stream);

}  // namespace cals::exports
