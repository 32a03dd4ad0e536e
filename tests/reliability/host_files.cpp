/*
 * Takes test images to disk and back through the filter's own save and load entry points, and
 * boils pixels or bytes down to 64-bit digests for comparison. An image is lent to the save
 * without copying its pixels, while a load fills a Loaded, which owns the bitmap until its
 * destructor releases it. Both digests use the same start value and mixing step.
 */
#include "tests/reliability/host_files.h"

#include <cstdlib>

#include "coding/bitmap.h"
#include "filter/entry_points.h"

namespace reliability {

seeds::Image readPage(const std::string& name) {
    return seeds::readCorpusPage(std::string(CALS_TEST_DATA_DIR) + "/" + name);
}

ResultCode saveImage(const seeds::Image& image, int32_t format, const std::string& path,
                     int32_t viewPerspective) {
    Bitmap bitmap{};
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.stride = static_cast<int32_t>(image.stride);
    // The bitmap only borrows these pixels, so the image must outlive the call; the cast is there
    // because Bitmap holds a non-const pointer.
    bitmap.pixels = const_cast<uint8_t*>(image.pixels.data());
    bitmap.resolution = 300;
    bitmap.viewPerspective = viewPerspective;
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    return fltSave(&request);
}

Loaded::~Loaded() {
    bitmapRelease(&bitmap);
}

void loadFile(const std::string& path, Loaded& loaded, int32_t threads) {
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &loaded.bitmap;
    request.loadParam2 = threads;
    request.info = &loaded.info;
    loaded.result = fltLoad(&request);
}

namespace {

uint64_t mix(uint64_t digest, uint8_t byte) {
    return (digest ^ byte) * 0x100000001B3ull;
}

}  // namespace

uint64_t digestPixels(const Bitmap& bitmap) {
    uint64_t digest = 0xCBF29CE484222325ull;
    if (!bitmap.pixels) return digest;
    int32_t wholeBytes = bitmap.width / 8;
    // Keeps the used high bits of a partly filled last byte: width 1100 leaves 4 bits, and 0xFF00
    // >> 4 cut to a byte is 0xF0. A width divisible by 8 gives 0, so no byte beyond the whole ones
    // is read.
    uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (bitmap.width % 8));
    for (int32_t row = 0; row < bitmap.height; ++row) {
        const uint8_t* line = bitmap.pixels + static_cast<std::size_t>(row) * bitmap.stride;
        for (int32_t i = 0; i < wholeBytes; ++i) digest = mix(digest, line[i]);
        if (lastMask) digest = mix(digest, line[wholeBytes] & lastMask);
    }
    return digest;
}

uint64_t digestBytes(const Bytes& bytes) {
    uint64_t digest = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) digest = mix(digest, byte);
    return digest;
}

}  // namespace reliability
