// The decoder is compiled twice: for any processor, and for those that count leading zeros
// in one instruction (LZCNT), which the decoder does for every string of V0 codes. g4::decode
// picks one when first called; the tests call both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/g4codec.h"

namespace g4 {
namespace variants {

Status decodePortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                      uint8_t* pixels, std::size_t stride);
// Only where processorCountsLeadingZeros().
Status decodeCountingLeadingZeros(const uint8_t* data, std::size_t size, int32_t width,
                                  int32_t height, uint8_t* pixels, std::size_t stride);
bool processorCountsLeadingZeros();

}  // namespace variants
}  // namespace g4
