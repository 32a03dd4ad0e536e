/*
 * Reads a raster through GDAL in batches of rows, reduces each pixel to one gray level and lets
 * the library's threshold pack the levels into bits. The bands to read are chosen once, before the
 * first batch: red, green and blue when all three exist, else band 1 through a 256-entry table,
 * plus alpha if present. One scratch buffer serves every batch, and the first failure or
 * cancellation ends the run.
 */
#include "gdal/source_bits.h"

#include <calsfilter/calsfilter.h>

#include <array>
#include <new>

namespace cals_gdal {

namespace {

// Source rows are read this many at a time.
constexpr int rowsPerRead = 256;

// The weights add up to 1000, so white stays 255 and black 0; the division rounds down, so pure
// red gives 76 (76245 / 1000).
int grayOf(int red, int green, int blue) {
    return (299 * red + 587 * green + 114 * blue) / 1000;
}

// How the bands of the source give a pixel's gray value.
struct SourceBands {
    // Null means that `colour` is in use; packRows decides by this pointer.
    GDALRasterBand* gray = nullptr;           // band 1 of a gray or palette source
    std::array<GDALRasterBand*, 3> colour{};  // red, green, blue
    GDALRasterBand* alpha = nullptr;
    std::array<uint8_t, 256> grayOfValue{};  // for `gray`: palette, 1-bit or 8-bit values
};

// The first band with the wanted interpretation wins; `*band` is unchanged when there is none.
bool findBand(GDALDataset* source, GDALColorInterp wanted, GDALRasterBand** band) {
    for (int i = 1; i <= source->GetRasterCount(); ++i) {
        if (source->GetRasterBand(i)->GetColorInterpretation() == wanted) {
            *band = source->GetRasterBand(i);
            return true;
        }
    }
    return false;
}

void fillGrayOfValue(GDALRasterBand* band, std::array<uint8_t, 256>* grayOfValue) {
    const GDALColorTable* colours = band->GetColorTable();
    const char* bits = band->GetMetadataItem("NBITS", "IMAGE_STRUCTURE");
    const char* minIsWhite = band->GetMetadataItem("MINISWHITE", "IMAGE_STRUCTURE");
    const bool whiteIsZero = minIsWhite != nullptr && CPLTestBool(minIsWhite);
    // All 256 byte values get an entry, so the pixel loop can index the table without a range
    // check.
    for (int value = 0; value < 256; ++value) {
        int gray = value;
        if (colours != nullptr) {
            // A value beyond the end of the palette counts as white.
            const GDALColorEntry* entry = colours->GetColorEntry(value);
            gray = entry == nullptr ? 255 : grayOf(entry->c1, entry->c2, entry->c3);
        } else if (bits != nullptr && atoi(bits) == 1) {
            // 1-bit samples arrive as 0 and 1, which would both be nearly black as gray levels, so
            // 1 is spread to 255.
            gray = value == 0 ? 0 : 255;
        }
        // Applied after the 1-bit spreading: with MINISWHITE, value 1 goes to 255 and then to 0,
        // black. A palette already states its colours, so it is not inverted.
        if (colours == nullptr && whiteIsZero) gray = 255 - gray;
        (*grayOfValue)[value] = static_cast<uint8_t>(gray);
    }
}

SourceBands findSourceBands(GDALDataset* source) {
    SourceBands bands;
    // Looked up before the early return below, so that colour and gray sources both honour it.
    findBand(source, GCI_AlphaBand, &bands.alpha);
    if (findBand(source, GCI_RedBand, &bands.colour[0]) &&
        findBand(source, GCI_GreenBand, &bands.colour[1]) &&
        findBand(source, GCI_BlueBand, &bands.colour[2])) {
        return bands;
    }
    // Drops a partial match, such as red without blue, before falling back to band 1.
    bands.colour = {};
    bands.gray = source->GetRasterBand(1);
    fillGrayOfValue(bands.gray, &bands.grayOfValue);
    return bands;
}

bool readBandRows(GDALRasterBand* band, int y, int count, int width, uint8_t* out) {
    return band->RasterIO(GF_Read, 0, y, width, count, out, width, count, GDT_Byte, 0, 0,
                          nullptr) == CE_None;
}

// Reads `count` rows from row `y` and sets their black pixels in `rows`.
bool packRows(const SourceBands& bands, int threshold, int y, int count, SourceRows* rows,
              std::vector<uint8_t>* buffer) {
    const int width = rows->width;
    const std::size_t planeSize = static_cast<std::size_t>(width) * count;
    uint8_t* planes[4] = {};
    // Planes are spaced by this batch's size, so a short last batch uses only the front of the
    // buffer. Plane 3 is for alpha.
    for (int i = 0; i < 4; ++i) planes[i] = buffer->data() + i * planeSize;
    if (bands.gray != nullptr) {
        if (!readBandRows(bands.gray, y, count, width, planes[0])) return false;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (!readBandRows(bands.colour[i], y, count, width, planes[i])) return false;
        }
    }
    if (bands.alpha != nullptr && !readBandRows(bands.alpha, y, count, width, planes[3])) {
        return false;
    }
    // Gray levels first, transparent pixels white; the library's threshold makes them ink.
    uint8_t* gray = planes[0];
    // Plane 0 is both input and output: pixel i is read before its level overwrites it, and is not
    // read again.
    for (std::size_t i = 0; i < planeSize; ++i) {
        const int level = bands.gray != nullptr ? bands.grayOfValue[planes[0][i]]
                                                : grayOf(planes[0][i], planes[1][i], planes[2][i]);
        const bool opaque = bands.alpha == nullptr || planes[3][i] >= 128;
        gray[i] = opaque ? static_cast<uint8_t>(level) : 255;
    }
    // `y` is the row in the whole image, so each batch lands behind the previous one.
    uint8_t* packed = rows->pixels.data() + static_cast<std::size_t>(y) * rows->stride;
    return cals_threshold(gray, static_cast<std::size_t>(width), width, count, threshold, packed,
                          rows->stride) == CALS_OK;
    return true;
}

}  // namespace

bool readSourceRows(GDALDataset* source, int threshold, GDALProgressFunc progress,
                    void* progressData, double progressShare, SourceRows* rows) {
    rows->width = source->GetRasterXSize();
    rows->height = source->GetRasterYSize();
    // Rows are padded to a multiple of 4 bytes: 100 pixels take ((100 + 31) / 32) * 4 = 16 bytes.
    rows->stride = ((static_cast<std::size_t>(rows->width) + 31) / 32) * 4;
    const SourceBands bands = findSourceBands(source);
    std::vector<uint8_t> buffer;
    try {
        rows->pixels.assign(rows->stride * static_cast<std::size_t>(rows->height), 0);
        // Room for four planes of a full batch, the most that packRows reads at once.
        buffer.resize(static_cast<std::size_t>(rows->width) * rowsPerRead * 4);
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "No memory for an image of %d x %d pixels",
                 rows->width, rows->height);
        return false;
    }
    for (int y = 0; y < rows->height; y += rowsPerRead) {
        // 600 rows are read as 256, 256 and 88.
        const int count = std::min(rowsPerRead, rows->height - y);
        if (!packRows(bands, threshold, y, count, rows, &buffer)) return false;
        // Progress climbs only to `progressShare`: with 0.5 and 600 rows, the first batch reports
        // about 0.21.
        const double done = progressShare * (y + count) / rows->height;
        if (!progress(done, nullptr, progressData)) {
            CPLError(CE_Failure, CPLE_UserInterrupt, "Interrupted by the user");
            return false;
        }
    }
    return true;
}

}  // namespace cals_gdal
