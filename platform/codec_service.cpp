// The codec service's entry points: argument checks, the host values that tune the work, and
// the boundary that no exception may cross.
#include "platform/codec_service.h"

#include <new>

#include "coding/bitmap.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"
#include "coding/service_limits.h"
#include "host/file_service_stream.h"

namespace {

// A failed load leaves the bitmap without pixel rows.
int32_t finishLoad(int32_t result, Bitmap* bitmap) {
    // Applies to every result but success, so pixel rows obtained before a load broke off are
    // handed to bitmapRelease too.
    if (result != codecSuccess) bitmapRelease(bitmap);
    return result;
}

}  // namespace

extern "C" {

// Loads an image that is not split into tiles. The unnamed parameters are never read, but they
// hold their places in the argument list that callers pass.
int32_t CALS_CALLEE_CLEANS g4Load(LoadRequest*, int32_t file, StreamDescriptor* descriptor,
                                  FileInfo*, Bitmap* bitmap, int32_t loadParam1, int32_t, int32_t) {
    // Returns before finishLoad, which therefore never sees a null bitmap; a bitmap passed with a
    // null descriptor is not released.
    if (descriptor == nullptr || bitmap == nullptr) return codecBadArguments;
    // The stream is built inside the lambda, so its construction and destruction fall within the
    // guarded run as well.
    int32_t result = runCodecOperation([&] {
        FileServiceStream in(file);
        return loadStreamImage(in, *descriptor, *bitmap, pixelLimitFrom(loadParam1));
    });
    return finishLoad(result, bitmap);
}

int32_t CALS_CALLEE_CLEANS g4LoadTiles(LoadRequest*, int32_t file, StreamDescriptor* descriptor,
                                       TileLayout* layout, FileInfo*, Bitmap* bitmap,
                                       int32_t loadParam1, int32_t, int32_t loadParam2,
                                       uint8_t* tileFlags) {
    // The tile flags are not among the checked pointers and reach loadTiledImage as given, null
    // included.
    if (descriptor == nullptr || layout == nullptr || bitmap == nullptr) return codecBadArguments;
    int32_t result = runCodecOperation([&] {
        FileServiceStream in(file);
        return loadTiledImage(in, *descriptor, *layout, tileFlags, *bitmap,
                              pixelLimitFrom(loadParam1), threadCountFrom(loadParam2));
    });
    return finishLoad(result, bitmap);
}

int32_t CALS_CALLEE_CLEANS g4Save(SaveRequest*, int32_t file, Bitmap* bitmap, int32_t bitsPerPixel,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) {
    // Anything but one bit per pixel is turned away before a stream is made for the file.
    if (bitmap == nullptr || bitsPerPixel != 1) return codecBadArguments;
    // No finishLoad here: a failed save leaves the caller's bitmap with its pixel rows.
    return runCodecOperation([&] {
        FileServiceStream out(file);
        return saveStreamImage(out, *bitmap);
    });
}

int32_t CALS_CALLEE_CLEANS g4SaveTiles(SaveRequest*, int32_t file, Bitmap* bitmap,
                                       TileLayout* layout, uint8_t* tileFlags, int32_t tileGap,
                                       int32_t bitsPerPixel, int32_t, int32_t saveParam1, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t) {
    // The layout is required as for a tiled load, while tile flags and tile gap are passed on
    // unchecked.
    if (bitmap == nullptr || layout == nullptr || bitsPerPixel != 1) return codecBadArguments;
    return runCodecOperation([&] {
        FileServiceStream out(file);
        return saveTiledImage(out, *bitmap, *layout, tileFlags, tileGap,
                              threadCountFrom(saveParam1));
    });
}
}
