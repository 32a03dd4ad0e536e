#include "tools/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "tools/gray_rows.h"
#include "tools/messages.h"

namespace {

// libtiff's handlers are global; each thread keeps the last failure of its own calls.
thread_local char tiffMessage[256];

void keepTiffMessage(const char* module, const char* format, va_list arguments) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(tiffMessage, sizeof tiffMessage, "libtiff: %s%s%s", module ? module : "",
                  module ? ": " : "", text);
}

void prepareTiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(keepTiffMessage);
        TIFFSetWarningHandler(nullptr);
    });
    tiffMessage[0] = '\0';
}

Outcome tiffFailure(const char* fallback) {
    return Outcome::failure(tiffMessage[0] != '\0' ? std::string(tiffMessage) : fallback);
}

// The TIFF orientation tag for each viewPerspective (0 for none: upright or no orientation), by
// where the stored first row and first column stand on the upright page.
constexpr uint16_t tiffOrientationOf[9] = {
    0,                     // 0: upright
    ORIENTATION_TOPRIGHT,  // 1: rows right to left
    ORIENTATION_BOTLEFT,   // 2: lines bottom to top
    ORIENTATION_BOTRIGHT,  // 3: half a turn
    ORIENTATION_LEFTBOT,   // 4: rows bottom to top, lines left to right
    ORIENTATION_RIGHTBOT,  // 5: rows bottom to top, lines right to left
    0,                     // 6: no orientation
    ORIENTATION_LEFTTOP,   // 7: rows top to bottom, lines left to right
    ORIENTATION_RIGHTTOP,  // 8: rows top to bottom, lines right to left
};

int32_t viewPerspectiveOf(uint16_t tiffOrientation) {
    for (int32_t view = 0; view < 9; ++view) {
        if (tiffOrientationOf[view] == tiffOrientation && tiffOrientation != 0) return view;
    }
    return 0;
}

int32_t dotsPerInchOf(TIFF* tiff) {
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !(x > 0) || x > 1e6f) return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) return static_cast<int32_t>(std::lround(x * 2.54));
    if (unit == RESUNIT_INCH) return static_cast<int32_t>(std::lround(x));
    return 0;
}

// 1-bit, one sample, in strips: the stored rows go straight into the bitmap.
Outcome readBilevelRows(TIFF* tiff, uint16_t photometric, HostBitmap& image) {
    std::vector<uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width()) + 7) / 8;
    if (line.size() < rowBytes) return Outcome::failure("libtiff: unexpected scanline size");
    for (int32_t y = 0; y < image.height(); ++y) {
        if (TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) < 0) {
            return tiffFailure("libtiff cannot read a row");
        }
        uint8_t* row = image.row(y);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            row[i] =
                photometric == PHOTOMETRIC_MINISBLACK ? static_cast<uint8_t>(~line[i]) : line[i];
        }
        clearRowEnd(row, image.width());
    }
    return Outcome::success();
}

// Every other kind: libtiff's RGBA reader, rows as stored, some at a time, over white.
Outcome readColourRows(TIFF* tiff, uint16_t orientation, int threshold, HostBitmap& image) {
    char message[1024] = {};
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 0, message)) {
        return Outcome::failure(std::string("libtiff: ") + message);
    }
    // Asking for the file's own orientation keeps the rows as stored, as for bi-level files.
    reader.req_orientation = orientation;
    const auto width = static_cast<std::size_t>(image.width());
    constexpr int32_t band = 64;
    std::vector<uint32_t> pixels(width * band);
    std::vector<uint8_t> gray(width);
    Outcome outcome = Outcome::success();
    for (int32_t top = 0; top < image.height() && outcome.ok; top += band) {
        int32_t rows = std::min(band, image.height() - top);
        reader.row_offset = top;
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, pixels.data(), image.width(), rows)) {
            outcome = tiffFailure("libtiff cannot read the image");
            break;
        }
        for (int32_t y = 0; y < rows; ++y) {
            const uint32_t* rgba = pixels.data() + width * y;
            for (std::size_t x = 0; x < width; ++x) {
                uint8_t value = luminance(TIFFGetR(rgba[x]), TIFFGetG(rgba[x]), TIFFGetB(rgba[x]));
                gray[x] = overWhite(value, TIFFGetA(rgba[x]));
            }
            packGrayRow(gray.data(), image.width(), threshold, image.row(top + y));
        }
    }
    TIFFRGBAImageEnd(&reader);
    return outcome;
}

Outcome readOpenTiff(TIFF* tiff, const ReadSettings& settings, HostBitmap& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    Outcome size = checkImageSize(width, height, settings.maxPixels);
    if (!size.ok) return size;
    int32_t allocated = image.allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (allocated != 1) return Outcome::failure(describeFilterResult(allocated));
    image.record().resolution = dotsPerInchOf(tiff);
    bool bilevel = bitsPerSample == 1 && samplesPerPixel == 1 && !TIFFIsTiled(tiff) &&
                   (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    // The stored rows, with the orientation tag as the image's viewPerspective.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    image.record().viewPerspective = viewPerspectiveOf(orientation);
    if (bilevel) return readBilevelRows(tiff, photometric, image);
    return readColourRows(tiff, orientation, settings.threshold, image);
}

Outcome writeOpenTiff(TIFF* tiff, const HostBitmap& image) {
    const auto width = static_cast<uint32_t>(image.width());
    const auto height = static_cast<uint32_t>(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    int32_t resolution = image.record().resolution;
    if (resolution > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    int32_t view = image.record().viewPerspective;
    if (view >= 0 && view < 9 && tiffOrientationOf[view] != 0) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, tiffOrientationOf[view]);
    }
    for (uint32_t y = 0; y < height; ++y) {
        // libtiff takes the row as writable but only reads it while coding.
        auto* row = const_cast<uint8_t*>(image.row(static_cast<int32_t>(y)));
        if (TIFFWriteScanline(tiff, row, y, 0) < 0)
            return tiffFailure("libtiff cannot write a row");
    }
    if (!TIFFFlush(tiff)) return tiffFailure("libtiff cannot write the file");
    return Outcome::success();
}

}  // namespace

Outcome readTiffFile(const std::string& path, const ReadSettings& settings, HostBitmap& image) {
    prepareTiff();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return tiffFailure("libtiff cannot open the file");
    Outcome outcome = readOpenTiff(tiff, settings, image);
    TIFFClose(tiff);
    return outcome;
}

Outcome writeTiffFile(const std::string& path, const HostBitmap& image) {
    prepareTiff();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return tiffFailure("libtiff cannot create the file");
    Outcome outcome = writeOpenTiff(tiff, image);
    TIFFClose(tiff);
    return outcome;
}
