/*
 * Points the stream descriptor at the Group 4 data behind the CALS header and hands it, with the
 * request's bitmap and load parameters, to the codec in one call.
 */
#include "core/cals_type1_loader.h"

#include "cals/cals_header_records.h"
#include "host/codec_service.h"
#include "host/orientation.h"

ResultCode loadCalsType1(LoadRequest* request, StreamDescriptor* descriptor, int32_t file) {
    descriptor->format = formatCodecLoad;
    descriptor->dataOffset = calsBodyOffset;
    Bitmap* bitmap = request->bitmap;
    // The FileInfo describes the file, whatever bitmap the host reuses for the load.
    request->info->viewPerspective = viewPerspectiveFromFlags(descriptor->flags);
    int32_t result = g4Load(request, file, descriptor, request->info, bitmap, request->loadParam1,
                            bitmap->bitmapParam, request->loadParam2);
    // Any result of 1 or more becomes resultSuccess; zero and negative values go back unchanged.
    return result >= 1 ? resultSuccess : result;
}
