#pragma once

#include "host/records.h"
#include "host/result_codes.h"
#include "host/save_coder.h"
#include "io/byte_stream.h"

// Whether the header can record the bitmap's size: a height of 1 to 65535 pixels and a width
// of 1 to 65528 (8191 bytes, since the reader multiplies the byte count by 8 in 16 bits).
bool fitsG4TileHeader(const Bitmap& bitmap);

// Saves a Group 4 tile file into a newly created, empty file.
ResultCode saveG4TileFile(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder);
