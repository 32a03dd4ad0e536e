#include "core/cals_type1_saver.h"

#include "cals/cals_header_writer.h"
#include "cals/cals_kind.h"
#include "host/codec_service.h"

ResultCode saveCalsType1(SaveRequest* request, int32_t file,
                         const CalsDescriptiveRecords* records) {
    Bitmap* bitmap = request->bitmap;
    const int32_t viewPerspective = bitmap->viewPerspective;
    ResultCode result = writeCalsHeader(file, *bitmap, calsKindType1, records);
    if (result < resultSuccess) return result;
    // The orientation travels in the header; the stream is coded the way up it is stored.
    bitmap->viewPerspective = 0;
    result = g4Save(request, file, bitmap, request->bitsPerPixel, request->format,
                    request->saveParam1, request->saveParam2, request->saveParam3, 0, 0, 0, 0);
    bitmap->viewPerspective = viewPerspective;
    return result;
}
