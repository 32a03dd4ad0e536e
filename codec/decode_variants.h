// The decoder is built three times from one loop (decode_loop.h), one file each, compiled with
// flags of its own: for any processor (decode_portable.cpp); for those that count leading zeros
// in one instruction, LZCNT, which the decoder does for every string of V0 codes
// (decode_lzcnt.cpp, -mlzcnt); and a build that checks the codes of a vertical string one after
// the other (decode_code_by_code.cpp) where the others compare them side by side in SSE2
// vectors, as builds for processors without SSE2 do everywhere. g4::decode picks the portable
// or the LZCNT build when first called. The tests call all three.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/g4codec.h"

namespace g4 {
namespace variants {

Status decodeCodeByCode(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                        uint8_t* pixels, std::size_t stride, DecodeProgress* progress);
Status decodePortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                      uint8_t* pixels, std::size_t stride, DecodeProgress* progress);
// Only where processorCountsLeadingZeros().
Status decodeCountingLeadingZeros(const uint8_t* data, std::size_t size, int32_t width,
                                  int32_t height, uint8_t* pixels, std::size_t stride,
                                  DecodeProgress* progress);
bool processorCountsLeadingZeros();

// g4::check, in the portable build.
Status checkPortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                     DecodeProgress* progress);

}  // namespace variants
}  // namespace g4
