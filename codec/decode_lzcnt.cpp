// The decoder's build for processors that count leading zeros in one instruction (LZCNT),
// which it does for every string of V0 codes. CMake compiles this file, and no other, for
// them (-mlzcnt); g4::decode runs it only where processorCountsLeadingZeros().
#include "codec/decode_loop.h"
#include "codec/decode_variants.h"

namespace g4 {
namespace variants {

Status decodeCountingLeadingZeros(const uint8_t* data, std::size_t size, int32_t width,
                                  int32_t height, uint8_t* pixels, std::size_t stride,
                                  DecodeProgress* progress) {
    return decodeImage<true>(data, size, width, height, pixels, stride, progress);
}

}  // namespace variants
}  // namespace g4
