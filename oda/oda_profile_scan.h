#pragma once

#include <cstdint>

#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// Reads a file that holds an ODA document alone; goes on from the first 8 bytes, already read.
// On success the stream stands at the tile index element.
ResultCode scanOdaProfile(cals::ByteStream& in, const uint8_t firstBytes[8],
                          StreamDescriptor* descriptor, CalsKind* kind);
