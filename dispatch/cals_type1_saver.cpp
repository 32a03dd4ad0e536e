#include "dispatch/cals_type1_saver.h"

#include "cals/cals_header_writer.h"
#include "cals/cals_kind.h"
#include "host/save_coder.h"

ResultCode saveCalsType1(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                         const CalsDescriptiveRecords* records) {
    Bitmap* bitmap = request->bitmap;
    const int32_t viewPerspective = bitmap->viewPerspective;
    ResultCode result = writeCalsHeader(out, *bitmap, calsKindType1, records);
    if (result < resultSuccess) return result;
    // The orientation travels in the header; the stream is coded the way up it is stored.
    bitmap->viewPerspective = 0;
    result = coder.saveStream(out, bitmap);
    bitmap->viewPerspective = viewPerspective;
    return result;
}
