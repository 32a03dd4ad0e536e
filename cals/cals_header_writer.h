#pragma once

#include "cals/cals_descriptive_records.h"
#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// Writes the 16 header records of the bitmap at the file's position: rtype 1 for Type 1, 2 for
// the tiled kind. Without `records` the descriptive records say NONE (doccls: UNCLASS).
ResultCode writeCalsHeader(cals::ByteStream& out, const Bitmap& bitmap, CalsKind kind,
                           const CalsDescriptiveRecords* records = nullptr);
