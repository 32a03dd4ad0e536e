#pragma once

#include "host/records.h"
#include "host/result_codes.h"

// Hands the Group 4 stream of a CALS Type 1 file, behind its 2048-byte header, to the codec.
ResultCode loadCalsType1(LoadRequest* request, StreamDescriptor* descriptor, int32_t file);
