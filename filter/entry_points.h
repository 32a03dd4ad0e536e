// The filter's exported entry points. Each takes one pointer to a host record.
#pragma once

#include <cstdint>

#include "host/calling_conventions.h"
#include "host/records.h"
#include "host/result_codes.h"

extern "C" {
ResultCode CALS_CALLEE_CLEANS fltInfo(InfoRequest* request);
ResultCode CALS_CALLEE_CLEANS fltLoad(LoadRequest* request);
ResultCode CALS_CALLEE_CLEANS fltSave(SaveRequest* request);
int32_t CALS_CALLEE_CLEANS DllMain(void* module, uint32_t reason, void* reserved);
}
