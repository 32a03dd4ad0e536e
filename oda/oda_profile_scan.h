#pragma once

#include <cstdint>

#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"
#include "oda/oda_walk_observer.h"

// Reads a file that holds an ODA document alone; goes on from the first 8 bytes, already read.
// On success the stream stands at the tile index element. The observer, when given, is told
// what the scan passes and where it refuses.
ResultCode scanOdaProfile(cals::ByteStream& in, const uint8_t firstBytes[8],
                          StreamDescriptor* descriptor, CalsKind* kind,
                          OdaWalkObserver* observer = nullptr);

// The image size that the raster attributes in `count` bytes read from the [3] element's tag
// give, read as a document alone's are; false when they give none.
bool readOdaRasterSize(const uint8_t* block, int32_t count, int32_t* width, int32_t* height);
