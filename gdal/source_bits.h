// Turning any raster that GDAL reads into bi-level rows: palette entries, gray values and
// colours darker than a threshold become black, transparent pixels white.
#pragma once

#include <gdal_priv.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cals_gdal {

struct SourceRows {
    int32_t width = 0, height = 0;
    std::size_t stride = 0;
    std::vector<uint8_t> pixels;  // 1 = black, most significant bit first, top row first
};

// Reads every pixel of `source` into `rows`. `threshold`: a pixel whose gray value (0 to 255)
// is below it is black. False after a GDAL error (reading failed, no memory, cancelled).
bool readSourceRows(GDALDataset* source, int threshold, GDALProgressFunc progress,
                    void* progressData, double progressShare, SourceRows* rows);

}  // namespace cals_gdal
