// The fields of a TIFF page that its reading needs, as libtiff reads them from the directory.
#pragma once

#include <tiffio.h>

#include <cstdint>

namespace cals::exports {

struct TiffFields {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint32_t rowsPerStrip = 0;  // from 1 to the height
};

// The fields of the current directory, defaults where the file leaves them out.
TiffFields readFields(TIFF* tiff);

// The tile size comes from the file: a tile may be larger than its page, but never needs more
// pixels than the page itself or a 1024 x 1024 tile, so that a damaged tag cannot ask for a
// buffer of gigabytes.
bool fitsTileLimit(const TiffFields& fields, uint64_t maxPixels);

}  // namespace cals::exports
