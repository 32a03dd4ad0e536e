// The decoder's build for any processor, compiled with the project's flags alone; g4::check
// runs it too.
#include <memory>
#include <new>

#include "codec/decode_loop.h"
#include "codec/decode_variants.h"

namespace g4 {
namespace variants {

Status decodePortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                      uint8_t* pixels, std::size_t stride, DecodeProgress* progress) {
    return decodeImage<true>(data, size, width, height, pixels, stride, progress);
}

Status checkPortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                     DecodeProgress* progress) {
    // Reset before the checks, so an early return leaves no values from a previous call.
    if (progress) *progress = DecodeProgress{};
    if ((data == nullptr && size != 0) || width <= 0 || width > largestWidth || height <= 0)
        return statusBadArguments;
    // Rounds up to whole bytes at one bit a pixel: width 9 gives 16 / 8 = 2. The checks above
    // bound width before this int addition.
    const std::unique_ptr<uint8_t[]> row(new (std::nothrow)
                                             uint8_t[static_cast<std::size_t>(width + 7) / 8]);
    if (!row) return statusNoMemory;
    // With stride 0 every row lands in the same one-row buffer, so its size depends on width, not
    // height.
    return decodeRows<true>(data, size, width, height, row.get(), 0, progress);
}

}  // namespace variants
}  // namespace g4
