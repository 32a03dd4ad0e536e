// Spreading packed 1-bit rows into one byte per pixel, as GDAL's bands hand them out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cals_gdal {

// Writes `count` bytes to `out`, 1 for each black pixel and 0 for each white one, from the
// packed row `row` starting at pixel `first`.
void spreadBits(const uint8_t* row, int32_t first, int32_t count, uint8_t* out);

}  // namespace cals_gdal
