/*
 * Decides from the request alone whether a save can go ahead, without touching a file. The checks
 * run in a fixed order, and the first that fails gives the result, so a request with several
 * problems reports only the earliest.
 */
#include "filter/save_refusals.h"

#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"
#include "g4tile/g4tile_saver.h"
#include "host/codec_service.h"

namespace {

bool isCalsFormat(int32_t format) {
    return format == formatCalsType1 || format == formatCalsTiled;
}

bool isSavedFormat(int32_t format) {
    return isCalsFormat(format) || format == formatG4TileFile;
}

// The rpelcnt record describes at most 99999 pixels either way, and the rorient record has no
// value for viewPerspective 6.
bool fitsCalsHeader(const Bitmap& bitmap) {
    // Only whether an orientation is found matters here; the value itself is dropped.
    CalsOrientation orientation;
    return fitsCalsPixelCount(bitmap.width) && fitsCalsPixelCount(bitmap.height) &&
           findCalsOrientation(bitmap.viewPerspective, &orientation);
}

bool isCodable(const Bitmap& bitmap) {
    return bitmap.pixels != nullptr && bitmap.width > 0 && bitmap.height > 0;
}

}  // namespace

ResultCode refuseUnsavableRequest(const SaveRequest& request) {
    if (request.bitsPerPixel != 1) return resultBadBitsPerPixel;
    if (!isSavedFormat(request.format)) return resultUnknownFormat;
    const Bitmap* bitmap = request.bitmap;
    // Must precede the size checks, which dereference the bitmap.
    if (bitmap == nullptr) return codecResultUncodableBitmap;
    const bool fits =
        isCalsFormat(request.format) ? fitsCalsHeader(*bitmap) : fitsG4TileHeader(*bitmap);
    if (!fits) return resultNotSupported;
    if (!isCodable(*bitmap)) return codecResultUncodableBitmap;
    return resultSuccess;
}
