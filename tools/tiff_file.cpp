#include "tools/tiff_file.h"

#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_export.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/gray_rows.h"
#include "tools/image_description.h"
#include "tools/messages.h"

namespace {

// libtiff's handlers are global; each thread keeps the last failure and the last warning of
// its own calls. A warning while the pixels are read means damaged data (libtiff's decoders
// warn and go on with a garbled page), so it fails the read as an error does.
thread_local char tiffMessage[256];
thread_local char tiffWarning[256];
// libtiff names the file it works on as the module of its messages; the message is about the
// file that the user named, not the name it is read or written under.
thread_local const char* tiffPath = nullptr;

void formatTiffMessage(char* into, std::size_t size, const char* module, const char* format,
                       va_list arguments) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (module != nullptr && tiffPath != nullptr && std::strcmp(module, tiffPath) == 0)
        module = nullptr;
    std::snprintf(into, size, "libtiff: %s%s%s", module ? module : "", module ? ": " : "", text);
}

void keepTiffMessage(const char* module, const char* format, va_list arguments) {
    formatTiffMessage(tiffMessage, sizeof tiffMessage, module, format, arguments);
}

void keepTiffWarning(const char* module, const char* format, va_list arguments) {
    formatTiffMessage(tiffWarning, sizeof tiffWarning, module, format, arguments);
}

void prepareTiff(const std::string& path) {
    tiffPath = path.c_str();
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(keepTiffMessage);
        TIFFSetWarningHandler(keepTiffWarning);
    });
    tiffMessage[0] = '\0';
    tiffWarning[0] = '\0';
}

Outcome tiffFailure(const char* fallback) {
    return Outcome::failure(tiffMessage[0] != '\0' ? std::string(tiffMessage) : fallback);
}

// What a read of rows first..last (from 0) says when it failed or warned.
Outcome damagedRows(int32_t first, int32_t last, int32_t height) {
    std::string where =
        first == last ? "row " + std::to_string(first + 1)
                      : "rows " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
    std::string why = tiffMessage[0] != '\0' ? tiffMessage : tiffWarning;
    if (why.empty()) why = "libtiff cannot read them";
    return Outcome::failure("the image data is damaged at " + where + " of " +
                            std::to_string(height) + ": " + why);
}

int32_t viewPerspectiveOf(uint16_t tiffOrientation) {
    int32_t view = 0;
    return cals_view_perspective_of_tiff(tiffOrientation, &view) == CALS_OK ? view : 0;
}

int32_t dotsPerInchOf(TIFF* tiff, uint32_t tag) {
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0) || value > float{CALS_MAX_DPI}) return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) value *= 2.54f;
    if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) return 0;
    long dpi = std::lround(value);
    return dpi > CALS_MAX_DPI ? 0 : static_cast<int32_t>(dpi);
}

// 1-bit, one sample, in strips: the stored rows go straight into the bitmap.
Outcome readBilevelRows(TIFF* tiff, uint16_t photometric, HostBitmap& image) {
    std::vector<uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width()) + 7) / 8;
    if (line.size() < rowBytes) return Outcome::failure("libtiff: unexpected scanline size");
    for (int32_t y = 0; y < image.height(); ++y) {
        if (TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) < 0 ||
            tiffWarning[0] != '\0') {
            return damagedRows(y, y, image.height());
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

// How the samples of a strip image of 8 or 16 bits become gray values, row by row, each strip
// decoded once. libtiff's RGBA reader instead decodes a strip again from its start for every
// band of rows it is asked for, which for one strip of the whole image grows with the square
// of its height.
struct ScanlineGray {
    bool usable = false;
    int samples = 1;         // 1 gray or palette, 3 RGB
    int bytesPerSample = 1;  // 1 or 2 (16 bits, big values first in memory order of the host)
    bool inverted = false;   // min-is-white
    const uint16_t* red = nullptr;  // a palette, 16 bits a colour
    const uint16_t* green = nullptr;
    const uint16_t* blue = nullptr;
};

ScanlineGray scanlineGrayOf(TIFF* tiff) {
    ScanlineGray form;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, extra = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tiff) ||
        planar != PLANARCONFIG_CONTIG || extra != 0 || (bits != 8 && bits != 16))
        return form;
    form.bytesPerSample = bits / 8;
    if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
        samples == 1) {
        form.inverted = photometric == PHOTOMETRIC_MINISWHITE;
        form.usable = true;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8) {
        // 16-bit colour stays with the RGBA reader, whose rounding of it to 8 bits is its own.
        form.samples = 3;
        form.usable = true;
    } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits == 8 &&
               TIFFGetField(tiff, TIFFTAG_COLORMAP, &form.red, &form.green, &form.blue)) {
        // A colour map of 8-bit values (all below 256) is one that libtiff guesses at, with a
        // warning: it stays with the RGBA reader, which says what it made of it.
        for (int i = 0; i < 256 && !form.usable; ++i)
            form.usable = form.red[i] >= 256 || form.green[i] >= 256 || form.blue[i] >= 256;
    }
    return form;
}

uint32_t sampleAt(const uint8_t* line, std::size_t index, int bytesPerSample) {
    if (bytesPerSample == 1) return line[index];
    uint16_t value = 0;
    std::memcpy(&value, line + 2 * index, 2);  // libtiff gives 16-bit samples in host order
    return value >> 8u;
}

uint8_t grayAt(const ScanlineGray& form, const uint8_t* line, std::size_t x) {
    if (form.red != nullptr) {
        const uint8_t index = line[x];
        return luminance(form.red[index] >> 8u, form.green[index] >> 8u, form.blue[index] >> 8u);
    }
    if (form.samples == 3) {
        return luminance(sampleAt(line, 3 * x, form.bytesPerSample),
                         sampleAt(line, 3 * x + 1, form.bytesPerSample),
                         sampleAt(line, 3 * x + 2, form.bytesPerSample));
    }
    const uint32_t value = sampleAt(line, x, form.bytesPerSample);
    return static_cast<uint8_t>(form.inverted ? 255 - value : value);
}

// Strips up to this size are decoded whole, which costs less than a scanline at a time; a
// larger one is read a scanline at a time, so that memory stays near the bitmap's.
constexpr tmsize_t largestWholeStrip = tmsize_t{16} << 20;

Outcome readGrayScanlines(TIFF* tiff, const ScanlineGray& form, int threshold, HostBitmap& image) {
    const auto width = static_cast<std::size_t>(image.width());
    const auto lineBytes = static_cast<std::size_t>(TIFFScanlineSize(tiff));
    if (lineBytes < width * form.samples * form.bytesPerSample)
        return Outcome::failure("libtiff: unexpected scanline size");
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(1, std::min<uint32_t>(rowsPerStrip, image.height()));
    const bool wholeStrips = TIFFStripSize(tiff) > 0 && TIFFStripSize(tiff) <= largestWholeStrip;
    std::vector<uint8_t> rows(wholeStrips ? static_cast<std::size_t>(TIFFStripSize(tiff))
                                          : lineBytes);
    std::vector<uint8_t> gray(width);
    GrayInk ink(image, threshold);
    for (int32_t top = 0; top < image.height();) {
        const int32_t count = wholeStrips ? std::min<int32_t>(static_cast<int32_t>(rowsPerStrip),
                                                              image.height() - top)
                                          : 1;
        const bool read =
            wholeStrips ? TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), rows.data(),
                                               static_cast<tmsize_t>(lineBytes) * count) >= 0
                        : TIFFReadScanline(tiff, rows.data(), static_cast<uint32_t>(top), 0) >= 0;
        if (!read || tiffWarning[0] != '\0')
            return damagedRows(top, top + count - 1, image.height());
        for (int32_t y = 0; y < count; ++y) {
            const uint8_t* line = rows.data() + lineBytes * static_cast<std::size_t>(y);
            for (std::size_t x = 0; x < width; ++x) gray[x] = grayAt(form, line, x);
            ink.put(top + y, gray.data());
        }
        top += count;
    }
    if (!ink.finish()) return Outcome::failure("out of memory");
    return Outcome::success();
}

// Every other kind: libtiff's RGBA reader, rows as stored, some at a time, over white.
Outcome readColourRows(TIFF* tiff, uint16_t orientation, int threshold, HostBitmap& image) {
    GrayInk ink(image, threshold);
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
        if (!TIFFRGBAImageGet(&reader, pixels.data(), image.width(), rows) ||
            tiffWarning[0] != '\0') {
            outcome = damagedRows(top, top + rows - 1, image.height());
            break;
        }
        for (int32_t y = 0; y < rows; ++y) {
            const uint32_t* rgba = pixels.data() + width * y;
            for (std::size_t x = 0; x < width; ++x) {
                uint8_t value = luminance(TIFFGetR(rgba[x]), TIFFGetG(rgba[x]), TIFFGetB(rgba[x]));
                gray[x] = overWhite(value, TIFFGetA(rgba[x]));
            }
            ink.put(top + y, gray.data());
        }
    }
    TIFFRGBAImageEnd(&reader);
    if (outcome.ok && !ink.finish()) outcome = Outcome::failure("out of memory");
    return outcome;
}

Outcome readOpenTiff(TIFF* tiff, const ReadSettings& settings, HostBitmap& image,
                     ImageFacts& facts) {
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
    facts.xResolution = dotsPerInchOf(tiff, TIFFTAG_XRESOLUTION);
    facts.yResolution = dotsPerInchOf(tiff, TIFFTAG_YRESOLUTION);
    image.record().resolution = facts.xResolution;
    bool bilevel = bitsPerSample == 1 && samplesPerPixel == 1 && !TIFFIsTiled(tiff) &&
                   (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    facts.bilevel = bitsPerSample == 1 && samplesPerPixel == 1;
    // The stored rows, with the orientation tag as the image's viewPerspective.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    image.record().viewPerspective = viewPerspectiveOf(orientation);
    // Warnings about the tags are no concern of the pixels.
    tiffWarning[0] = '\0';
    if (bilevel) return readBilevelRows(tiff, photometric, image);
    const ScanlineGray form = scanlineGrayOf(tiff);
    if (form.usable) return readGrayScanlines(tiff, form, settings.threshold, image);
    return readColourRows(tiff, orientation, settings.threshold, image);
}

// Moves to the page that the settings choose. A file of several pages is read only where one
// is chosen: its other pages would be lost without a word.
Outcome choosePage(TIFF* tiff, const std::string& path, const ReadSettings& settings,
                   ImageFacts& facts) {
    // The library's count, which knows a last directory whose link the file cuts off.
    if (cals_export_count_pages(path.c_str(), &facts.pages) != CALS_OK)
        return tiffFailure("libtiff cannot count the pages");
    if (settings.page == 0 && facts.pages > 1) {
        return Outcome::failure("the file holds " + std::to_string(facts.pages) +
                                " pages: choose one with --page N, from 1 to " +
                                std::to_string(facts.pages) + ", or use --split-pages");
    }
    int32_t page = settings.page == 0 ? 1 : settings.page;
    if (page > facts.pages) {
        return Outcome::failure("--page " + std::to_string(page) + ": the file holds " +
                                std::to_string(facts.pages) +
                                (facts.pages == 1 ? " page" : " pages"));
    }
    if (page > 1 && !TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1)))
        return tiffFailure("libtiff cannot find the page");
    return Outcome::success();
}

}  // namespace

Outcome readTiffFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                     ImageFacts& facts) {
    prepareTiff(path);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return tiffFailure("libtiff cannot open the file");
    facts.format = ImageFormat::tiff;
    Outcome outcome = choosePage(tiff, path, settings, facts);
    if (outcome.ok) outcome = readOpenTiff(tiff, settings, image, facts);
    TIFFClose(tiff);
    return outcome;
}

Outcome describeTiffFile(const std::string& path, std::vector<PageDescription>& pages) {
    prepareTiff(path);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return tiffFailure("libtiff cannot open the file");
    do {
        PageDescription page;
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t bitsPerSample = 1;
        uint16_t samplesPerPixel = 1;
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        page.width = width;
        page.height = height;
        page.xResolution = dotsPerInchOf(tiff, TIFFTAG_XRESOLUTION);
        page.yResolution = dotsPerInchOf(tiff, TIFFTAG_YRESOLUTION);
        page.viewPerspective = viewPerspectiveOf(orientation);
        // Both come from the file: their product can pass what an int holds.
        const uint32_t bitsPerPixel = uint32_t{bitsPerSample} * samplesPerPixel;
        page.bitsPerPixel =
            bitsPerPixel > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bitsPerPixel);
        pages.push_back(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return Outcome::success();
}
