#pragma once

#include "cals/cals_descriptive_records.h"
#include "host/records.h"
#include "host/result_codes.h"

// Writes the CALS header and lets the codec write one Group 4 stream behind it.
ResultCode saveCalsType1(SaveRequest* request, int32_t file,
                         const CalsDescriptiveRecords* records = nullptr);
