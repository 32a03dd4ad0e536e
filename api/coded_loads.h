// The library's decoding of located code: the pieces read through the call's own stream and
// decoded by the codec here, with the call's pixel limit and threads.
#pragma once

#include <cstdint>

#include "dispatch/formats.h"
#include "host/records.h"

namespace cals {

// 1 and the bitmap's rows, or a codec result with the bitmap left without rows.
int32_t decodeLayout(ByteStream& in, const CodedLayout& layout, uint64_t pixelLimit,
                     unsigned threads, Bitmap& bitmap);

}  // namespace cals
