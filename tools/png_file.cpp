// libpng reports a failure by a long jump to the buffer of its png_struct. The functions that
// set that buffer keep only plain data in their frames; the callers release what they obtained.
#include "tools/png_file.h"

#include <calsfilter/calsfilter.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/gray_rows.h"
#include "tools/image_description.h"
#include "tools/messages.h"

namespace {

constexpr double metresPerInch = 0.0254;
// Lies below -1 so that the rowsRead >= 0 tests in the two message handlers stay false, and
// differs from the -1 that means the rows have not begun.
constexpr int32_t afterTheRows = -2;

struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    char message[240] = {};  // libpng's words for a failure, or our own refusal
    bool refused = false;    // refused by us, not by libpng
    bool finished = false;   // the whole image was read
    int32_t rowsRead = -1;   // the row being read, from 0; -1 before the rows, then afterTheRows
    const ReadSettings* settings = nullptr;
    HostBitmap* image = nullptr;
    ImageFacts* facts = nullptr;
    uint8_t* buffer = nullptr;  // one row of gray values (or of one pass of an interlaced image)
    GrayInk* ink = nullptr;     // where gray rows become ink
};

void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->rowsRead >= 0) {
        std::snprintf(job->message, sizeof job->message,
                      "the image data is damaged at row %d of %d: libpng: %s", job->rowsRead + 1,
                      job->image->height(), message);
    } else if (job->rowsRead == afterTheRows) {
        std::snprintf(job->message, sizeof job->message,
                      "the image data is damaged after the last row: libpng: %s", message);
    } else {
        std::snprintf(job->message, sizeof job->message, "libpng: %s", message);
    }
    png_longjmp(png, 1);
}

// A warning about the image data (while the rows are read) means damaged data: a failure.
// Warnings about other chunks leave the pixels as they are.
void onPngWarning(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->rowsRead >= 0) onPngError(png, message);
}

// Unlike onPngError this returns, so the callers have to stop by themselves: allocateImage through
// its result, readPng by testing refused after the rows.
void refuse(PngJob& job, const std::string& why) {
    std::snprintf(job.message, sizeof job.message, "%s", why.c_str());
    job.refused = true;
}

int32_t dotsPerInchOf(png_uint_32 perMetre) {
    double dpi = std::round(perMetre * metresPerInch);
    return dpi > CALS_MAX_DPI ? 0 : static_cast<int32_t>(dpi);
}

void readResolution(png_structp png, png_infop info, ImageFacts& facts) {
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    // A pHYs chunk without a unit gives only the shape of a pixel, so facts keeps the values it
    // came with, as it does when there is no chunk.
    if (!png_get_pHYs(png, info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER) return;
    facts.xResolution = dotsPerInchOf(x);
    facts.yResolution = dotsPerInchOf(y);
}

// Allocates the bitmap, or refuses an image beyond the limits.
bool allocateImage(PngJob& job, png_uint_32 width, png_uint_32 height) {
    // The size is judged on libpng's unsigned values, before they are narrowed to int32_t below.
    Outcome size = checkImageSize(width, height, job.settings->maxPixels);
    if (!size.ok) {
        refuse(job, size.message);
        return false;
    }
    int32_t allocated =
        job.image->allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // Success is exactly 1; another value is a code that describeFilterResult puts into words.
    if (allocated != 1) {
        refuse(job, describeFilterResult(allocated));
        return false;
    }
    return true;
}

// 1-bit gray without transparency: the rows go straight into the bitmap, inverted (PNG: 0 black).
void readBilevelRows(PngJob& job) {
    HostBitmap& image = *job.image;
    // The inversion and the interlace handling must be requested before png_read_update_info,
    // which settles the layout of the rows that png_read_row delivers.
    png_set_invert_mono(job.png);
    int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    // An interlaced image takes seven passes over all rows, each filling in more pixels, and the
    // bitmap itself holds the unfinished rows in between.
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < image.height(); ++y) {
            job.rowsRead = y;
            png_read_row(job.png, image.row(y), nullptr);
        }
    }
    // The inversion works on whole bytes, so unused bits after the last pixel can come out set.
    // They are cleared only once no further pass will write the rows.
    for (int32_t y = 0; y < image.height(); ++y) clearRowEnd(image.row(y), image.width());
}

// One row of 8-bit gray (and alpha) values, composed over white and thresholded into row y.
void packGrayPixels(PngJob& job, uint8_t* gray, int channels, int32_t y) {
    HostBitmap& image = *job.image;
    if (channels == 2) {
        for (int32_t x = 0; x < image.width(); ++x)
            gray[x] = overWhite(gray[2 * x], gray[2 * x + 1]);
    }
    job.ink->put(y, gray);
}

// One pass of an interlaced image: each of its rows of 8-bit gray (and alpha) values,
// composed over white and thresholded, sets its black pixels where they stand in the bitmap.
// No pass waits for another, so no more than one row of gray values is held.
void readPassRows(PngJob& job, int pass, int channels) {
    HostBitmap& image = *job.image;
    const auto width = static_cast<png_uint_32>(image.width());
    const auto height = static_cast<png_uint_32>(image.height());
    const png_uint_32 columns = PNG_PASS_COLS(width, pass);
    const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
    if (columns == 0 || rows == 0) return;  // libpng skips an empty pass
    for (png_uint_32 i = 0; i < rows; ++i) {
        const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(i, pass);
        job.rowsRead = static_cast<int32_t>(y);
        png_read_row(job.png, job.buffer, nullptr);
        for (png_uint_32 j = 0; j < columns; ++j) {
            const uint8_t* pixel = job.buffer + static_cast<std::size_t>(j) * channels;
            const uint8_t value = channels == 2 ? overWhite(pixel[0], pixel[1]) : pixel[0];
            job.ink->putPixel(static_cast<int32_t>(PNG_COL_FROM_PASS_COL(j, pass)),
                              static_cast<int32_t>(y), value);
        }
    }
}

// Every other kind: 8-bit gray (and alpha) rows, composed over white and thresholded.
void readGrayRows(PngJob& job, int colourType) {
    png_structp png = job.png;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, job.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (colourType & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    const bool interlaced = png_get_interlace_type(png, job.info) == PNG_INTERLACE_ADAM7;
    // An interlaced image's passes are read as libpng gives them (no interlace handling), not
    // combined into whole rows, which would hold every row of gray values at once.
    png_read_update_info(png, job.info);
    HostBitmap& image = *job.image;
    const std::size_t rowBytes = png_get_rowbytes(png, job.info);
    const int channels = png_get_channels(png, job.info);
    job.buffer = static_cast<uint8_t*>(std::malloc(rowBytes));
    if (job.buffer == nullptr) return refuse(job, "out of memory for the rows of the image");
    if (interlaced) {
        for (int pass = 0; pass < 7; ++pass) readPassRows(job, pass, channels);
        if (!job.ink->finish()) refuse(job, "out of memory for the gray levels of the image");
        return;
    }
    for (int32_t y = 0; y < image.height(); ++y) {
        job.rowsRead = y;
        png_read_row(png, job.buffer, nullptr);
        packGrayPixels(job, job.buffer, channels, y);
    }
    if (!job.ink->finish()) refuse(job, "out of memory for the gray levels of the image");
}

void readPng(PngJob& job) {
    // A libpng failure anywhere below comes back here and returns with finished still false, which
    // is how the caller learns of it.
    if (setjmp(png_jmpbuf(job.png)) != 0) return;
    png_init_io(job.png, job.file);
    png_read_info(job.png, job.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(job.png, job.info, &width, &height, &bitDepth, &colourType, nullptr, nullptr,
                 nullptr);
    if (!allocateImage(job, width, height)) return;
    readResolution(job.png, job.info, *job.facts);
    job.image->record().resolution = job.facts->xResolution;
    job.image->record().viewPerspective = 0;
    // A 1-bit gray image with a tRNS chunk has transparent pixels to compose over white, so it
    // takes the gray path.
    bool bilevel = colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 &&
                   !png_get_valid(job.png, job.info, PNG_INFO_tRNS);
    job.facts->bilevel = bilevel;
    job.facts->format = ImageFormat::png;
    if (bilevel) {
        readBilevelRows(job);
    } else {
        readGrayRows(job, colourType);
    }
    // Catches a failed allocation of the row buffer; going on would mark an image as finished
    // whose rows were never read.
    if (job.refused) return;
    // The end of the data: its checksum and what follows it.
    job.rowsRead = afterTheRows;
    png_read_end(job.png, nullptr);
    job.finished = true;
}

// An empty message means that neither libpng nor refuse left a text; a null info then points to a
// structure that could not be created.
std::string failureOf(const PngJob& job) {
    if (job.message[0] != '\0') return job.message;
    return job.info == nullptr ? "out of memory for libpng" : "libpng failed";
}

}  // namespace

Outcome readPngFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                    ImageFacts& facts) {
    PngJob job;
    GrayInk ink(image, settings.threshold);
    job.settings = &settings;
    job.image = &image;
    job.facts = &facts;
    job.ink = &ink;
    job.file = std::fopen(path.c_str(), "rb");
    if (job.file == nullptr) {
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    }
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onPngError, onPngWarning);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    if (job.info != nullptr) readPng(job);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    std::free(job.buffer);
    std::fclose(job.file);
    if (!job.finished) return Outcome::failure(failureOf(job));
    if (settings.page > 1)
        return Outcome::failure("--page " + std::to_string(settings.page) +
                                ": the file holds 1 page");
    return Outcome::success();
}

namespace {

// Sets no transformations, so depth and channels are those stored: 8-bit RGB gives 8 * 3 = 24 bits
// per pixel, an 8-bit palette image 8.
void readPngHeader(PngJob& job, PageDescription& page) {
    if (setjmp(png_jmpbuf(job.png)) != 0) return;
    png_init_io(job.png, job.file);
    png_read_info(job.png, job.info);
    page.width = png_get_image_width(job.png, job.info);
    page.height = png_get_image_height(job.png, job.info);
    page.bitsPerPixel = png_get_bit_depth(job.png, job.info) * png_get_channels(job.png, job.info);
    ImageFacts facts;
    readResolution(job.png, job.info, facts);
    page.xResolution = facts.xResolution;
    page.yResolution = facts.yResolution;
    job.finished = true;
}

}  // namespace

// The job has no settings, image or facts, which works because rowsRead stays at -1 throughout. A
// header that libpng rejects leaves page untouched.
Outcome describePngFile(const std::string& path, PageDescription& page) {
    PngJob job;
    job.file = std::fopen(path.c_str(), "rb");
    if (job.file == nullptr) {
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    }
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onPngError, onPngWarning);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    if (job.info != nullptr) readPngHeader(job, page);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    std::fclose(job.file);
    if (!job.finished) return Outcome::failure(failureOf(job));
    return Outcome::success();
}
