// Reading coded data through the file service into memory. Beyond the first MiB, buffers
// grow only as the file delivers bytes, so a length or offset that a damaged file claims
// never causes a large allocation by itself.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_stream.h"

// Reads `length` bytes from `offset`: 1, codecShortRead when the file cannot be placed there
// or ends early, codecNoMemory.
int32_t readCodedBytes(cals::ByteStream& file, int64_t offset, uint32_t length,
                       std::vector<uint8_t>& data);

// Reads everything from `offset` to the end of the file: 1, codecShortRead when the file
// cannot be placed there, codecNoMemory.
int32_t readCodedRest(cals::ByteStream& file, int64_t offset, std::vector<uint8_t>& data);
