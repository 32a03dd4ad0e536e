// The decoder is compiled twice: for any processor, and for those that count leading zeros
// in one instruction (LZCNT), which the decoder does for every string of V0 codes. g4::decode
// picks one when first called. Both check the codes of a vertical string side by side in
// vectors where the processor has SSE2 (every x86-64); a third build checks them one after the
// other, as builds for other processors do. The tests call all three.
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

}  // namespace variants
}  // namespace g4
