/*
 * Forwards the four codec calls to the operations that decode and code bitmaps, adding the
 * object's pixel limit and thread count where an operation takes them. Each operation runs inside
 * guarded, which turns an exception into a result code, and both loads then pass through
 * finishLoad to clean up after a failure.
 */
#include <new>

#include "api/codec.h"
#include "platform/bitmap.h"
#include "platform/codec_operations.h"
#include "platform/codec_results.h"

namespace cals {

namespace {

// The only exceptions that the operations let out are failed allocations.
template <typename Operation>
int32_t guarded(Operation operation) {
    try {
        return operation();
    } catch (...) {
        return codecNoMemory;
    }
}

// A failed load leaves the bitmap without pixel rows.
int32_t finishLoad(int32_t result, Bitmap& bitmap) {
    // An exception has become a result by now, so rows allocated before it was thrown are released
    // too.
    if (result != codecSuccess) bitmapRelease(&bitmap);
    return result;
}

}  // namespace

int32_t DecodingCodec::loadStream(int32_t file, const StreamDescriptor& descriptor,
                                  Bitmap& bitmap) {
    int32_t result =
        guarded([&] { return loadStreamImage(file, descriptor, bitmap, pixelLimit_); });
    return finishLoad(result, bitmap);
}

int32_t DecodingCodec::loadTiles(int32_t file, const StreamDescriptor& descriptor,
                                 const TileLayout& layout, const uint8_t* tileFlags,
                                 Bitmap& bitmap) {
    int32_t result = guarded([&] {
        return loadTiledImage(file, descriptor, layout, tileFlags, bitmap, pixelLimit_, threads_);
    });
    return finishLoad(result, bitmap);
}

// Saves skip finishLoad, because the bitmap is the caller's input and has to survive a failure.
int32_t DecodingCodec::saveStream(int32_t file, const Bitmap& bitmap) {
    return guarded([&] { return saveStreamImage(file, bitmap); });
}

int32_t DecodingCodec::saveTiles(int32_t file, const Bitmap& bitmap, TileLayout& layout,
                                 uint8_t* tileFlags, int32_t tileGap) {
    return guarded(
        [&] { return saveTiledImage(file, bitmap, layout, tileFlags, tileGap, threads_); });
}

}  // namespace cals
