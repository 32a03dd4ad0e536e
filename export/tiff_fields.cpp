/*
 * Reads a directory's tags into one plain struct and judges whether its tile size is acceptable.
 * The results depend on the directory current in the handle, so select the page first.
 */
#include "export/tiff_fields.h"

#include <calsfilter/calsfilter.h>

#include <algorithm>

namespace cals::exports {

TiffFields readFields(TIFF* tiff) {
    TiffFields fields;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &fields.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &fields.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &fields.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &fields.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &fields.compression);
    // libtiff has no default for this tag: when absent, the struct's min-is-white stays.
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &fields.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fields.fillOrder);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &fields.orientation);
    fields.tiled = TIFFIsTiled(tiff) != 0;
    if (fields.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &fields.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &fields.tileLength);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &fields.rowsPerStrip);
        // libtiff's default is the largest 32-bit value, meaning one strip, which becomes the
        // height here; a stored 0 becomes 1.
        fields.rowsPerStrip = std::min(std::max(fields.rowsPerStrip, 1u), fields.height);
    }
    return fields;
}

bool fitsTileLimit(const TiffFields& fields, uint64_t maxPixels) {
    const uint64_t pagePixels = static_cast<uint64_t>(fields.width) * fields.height;
    const uint64_t pageLimit = maxPixels != 0 ? maxPixels : CALS_DEFAULT_MAX_PIXELS;
    // A 100 x 100 page still allows 1,048,576 pixels per tile, unless `maxPixels` is lower.
    const uint64_t limit = std::min<uint64_t>(pageLimit, std::max<uint64_t>(pagePixels, 1u << 20));
    return fields.tileWidth <= INT32_MAX && fields.tileLength <= INT32_MAX &&
           static_cast<uint64_t>(fields.tileWidth) * fields.tileLength <= limit;
}

}  // namespace cals::exports
