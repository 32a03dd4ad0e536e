#pragma once

#include "cals/cals_descriptive_records.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "host/save_coder.h"
#include "io/byte_stream.h"

// Saves a CALS Type 2 file into a newly created, empty file.
ResultCode saveCalsTiled(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                         const CalsDescriptiveRecords* records = nullptr);
