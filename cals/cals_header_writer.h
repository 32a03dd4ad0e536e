#pragma once

#include "cals/cals_descriptive_records.h"
#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"

// Writes the 16 header records at the file's position; for the tiled kind it goes on with the
// ODA preambles and tile index, storing the position behind the document preamble. Without
// `records` the descriptive records say NONE (doccls: UNCLASS).
ResultCode writeCalsHeader(int32_t file, SaveRequest* request, int32_t* position, CalsKind kind,
                           const CalsDescriptiveRecords* records = nullptr);
