// Our host's bitmaps: 1 bit per pixel, rows padded to a multiple of 4 bytes, white when new.
#include "coding/bitmap.h"

#include <cstdint>
#include <cstdlib>

#include "coding/codec_results.h"

namespace {

int32_t allocateRows(Bitmap* bitmap, int32_t width, int32_t height, bool white) {
    if (bitmap == nullptr || width <= 0 || height <= 0) return codecBadArguments;
    bitmapRelease(bitmap);
    uint64_t stride = static_cast<uint64_t>(bitmapStride(width));
    uint64_t bytes = stride * static_cast<uint64_t>(height);
    if (bytes > SIZE_MAX) return codecImageTooLarge;
    // Zero-filled memory is white; the system hands out large blocks of it without touching
    // them.
    std::size_t size = static_cast<std::size_t>(bytes);
    void* pixels = white ? std::calloc(size, 1) : std::malloc(size);
    if (pixels == nullptr) return codecNoMemory;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = static_cast<int32_t>(stride);
    bitmap->pixelSlot = 0;
    bitmap->pixels = static_cast<uint8_t*>(pixels);
    return codecSuccess;
}

}  // namespace

extern "C" {

int32_t bitmapStride(int32_t width) {
    if (width <= 0) return 0;
    return static_cast<int32_t>((static_cast<int64_t>(width) + 31) / 32 * 4);
}

int32_t bitmapAllocate(Bitmap* bitmap, int32_t width, int32_t height) {
    return allocateRows(bitmap, width, height, true);
}

void bitmapRelease(Bitmap* bitmap) {
    if (bitmap == nullptr) return;
    std::free(bitmap->pixels);
    bitmap->pixelSlot = 0;
    bitmap->stride = 0;
}
}

int32_t bitmapAllocateUncleared(Bitmap* bitmap, int32_t width, int32_t height) {
    return allocateRows(bitmap, width, height, false);
}
