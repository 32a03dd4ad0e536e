// The build that checks vertical strings one code after the other, as builds for processors
// without SSE2 do everywhere; the tests compare it with the others.
#include "codec/decode_loop.h"
#include "codec/decode_variants.h"

namespace g4 {
namespace variants {

Status decodeCodeByCode(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                        uint8_t* pixels, std::size_t stride, DecodeProgress* progress) {
    return decodeImage<false>(data, size, width, height, pixels, stride, progress);
}

}  // namespace variants
}  // namespace g4
