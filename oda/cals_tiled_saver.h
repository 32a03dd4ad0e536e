#pragma once

#include "cals/cals_descriptive_records.h"
#include "host/records.h"
#include "host/result_codes.h"

// Saves a CALS Type 2 file into a newly created, empty file.
ResultCode saveCalsTiled(SaveRequest* request, int32_t file,
                         const CalsDescriptiveRecords* records = nullptr);
