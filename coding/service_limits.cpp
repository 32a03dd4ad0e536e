/*
 * Replaces host values of 0 or less by defaults and checks image dimensions against the pixel
 * limit.
 */
#include "coding/service_limits.h"

#include "coding/codec_results.h"

uint64_t pixelLimitFrom(int32_t hostValue) {
    return hostValue > 0 ? static_cast<uint64_t>(hostValue) : defaultPixelLimit;
}

unsigned threadCountFrom(int32_t hostValue) {
    return hostValue > 0 ? static_cast<unsigned>(hostValue) : threadsByWork;
}

int32_t checkImageSize(int32_t width, int32_t height, uint64_t pixelLimit) {
    if (width <= 0 || height <= 0) return codecBadArguments;
    // Widened before multiplying: 40800 x 52800 is 2154240000, too large for int32_t.
    uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return pixels > pixelLimit ? codecImageTooLarge : codecSuccess;
}
