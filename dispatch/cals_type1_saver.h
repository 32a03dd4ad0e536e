#pragma once

#include "cals/cals_descriptive_records.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "host/save_coder.h"
#include "io/byte_stream.h"

// Writes the CALS header and lets the codec write one Group 4 stream behind it.
ResultCode saveCalsType1(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                         const CalsDescriptiveRecords* records = nullptr);
