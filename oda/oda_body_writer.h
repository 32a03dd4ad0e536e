#pragma once

#include <cstdint>

#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// The tiled tail of a Type 2 header: document preamble, raster preamble and tile index,
// written at the file's position (byte 2048). Stores the position behind the document
// preamble when preambleEnd is not null.
ResultCode writeOdaBodyPreambles(cals::ByteStream& out, const SaveRequest* request,
                                 int32_t* preambleEnd);
