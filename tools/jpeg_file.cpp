#include "tools/jpeg_file.h"

#include <calsfilter/calsfilter.h>
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/exif_orientation.h"
#include "tools/gray_rows.h"
#include "tools/messages.h"

namespace {

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back to the
// call that began the work, with libjpeg's words kept.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    char message[JMSG_LENGTH_MAX] = {};
    bool decoding = false;  // from the start of the decompression on, a warning ends it
};

void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

// Warnings (corrupt data) are counted; the first one's words are kept. Rows made up where the
// data is corrupt refuse the page, so the decoding stops at the first: data of thousands of
// bogus scans would otherwise be decoded to the end, each scan a pass over the whole image.
void onJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (info->err->num_warnings++ == 0) (*info->err->format_message)(info, errors->message);
    if (errors->decoding) std::longjmp(errors->back, 1);
}

struct JpegJob {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    FILE* file = nullptr;
    int32_t rowsRead = -1;
};

int32_t dotsPerInch(const jpeg_decompress_struct& info, UINT16 density) {
    if (info.density_unit == 1) return density;
    if (info.density_unit == 2) return static_cast<int32_t>(density * 2.54 + 0.5);
    return 0;
}

// The page's orientation from the first EXIF block among the APP1 markers kept, through the
// library's reading of a TIFF Orientation tag, which EXIF shares; 0 where there is none.
int32_t viewPerspectiveOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        const int32_t orientation = exifOrientation(marker->data, marker->data_length);
        int32_t view = 0;
        if (orientation != 0)
            return cals_view_perspective_of_tiff(orientation, &view) == CALS_OK ? view : 0;
    }
    return 0;
}

// The two steps that call libjpeg, each false on its failure: a failure jumps back here, past
// nothing that has to be destroyed.
bool readHeader(JpegJob& job, PageDescription& page) {
    if (setjmp(job.errors.back) != 0) return false;
    jpeg_read_header(&job.info, TRUE);
    page.width = job.info.image_width;
    page.height = job.info.image_height;
    page.xResolution = dotsPerInch(job.info, job.info.X_density);
    page.yResolution = dotsPerInch(job.info, job.info.Y_density);
    page.bitsPerPixel = 8 * job.info.num_components;
    page.viewPerspective = viewPerspectiveOf(job.info);
    return true;
}

bool readRows(JpegJob& job, std::vector<uint8_t>& row, GrayInk& ink) {
    if (setjmp(job.errors.back) != 0) return false;
    job.errors.decoding = true;
    job.info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&job.info);
    row.resize(job.info.output_width);
    while (job.info.output_scanline < job.info.output_height) {
        job.rowsRead = static_cast<int32_t>(job.info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&job.info, rows, 1);
        ink.put(job.rowsRead, row.data());
    }
    jpeg_finish_decompress(&job.info);
    return true;
}

Outcome libjpegFailure(const JpegJob& job) {
    const std::string where =
        job.rowsRead >= 0 ? " at row " + std::to_string(job.rowsRead + 1) : "";
    return Outcome::failure("libjpeg" + where + ": " + job.errors.message);
}

Outcome readImage(JpegJob& job, const PageDescription& page, const ReadSettings& settings,
                  HostBitmap& image, ImageFacts& facts) {
    Outcome size = checkImageSize(page.width, page.height, settings.maxPixels);
    if (!size.ok) return size;
    const int32_t allocated =
        image.allocate(static_cast<int32_t>(page.width), static_cast<int32_t>(page.height));
    if (allocated != 1) return Outcome::failure(describeFilterResult(allocated));
    facts.format = ImageFormat::jpeg;
    facts.bilevel = false;
    facts.xResolution = page.xResolution;
    facts.yResolution = page.yResolution;
    image.record().resolution = page.xResolution;
    image.record().viewPerspective = page.viewPerspective;
    std::vector<uint8_t> row;
    GrayInk ink(image, settings.threshold);
    const bool read = readRows(job, row, ink);
    // A corrupt-data warning means rows were made up: the page is not what the file holds.
    if (job.info.err->num_warnings > 0) {
        return Outcome::failure(std::string("the JPEG data is damaged: ") + job.errors.message);
    }
    if (!read) return libjpegFailure(job);
    if (!ink.finish()) return Outcome::failure("out of memory for the gray levels of the image");
    return Outcome::success();
}

Outcome withJpeg(const std::string& path, const ReadSettings* settings, HostBitmap* image,
                 ImageFacts* facts, PageDescription& page) {
    JpegJob job;
    job.file = std::fopen(path.c_str(), "rb");
    if (job.file == nullptr) {
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    }
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = onJpegError;
    job.errors.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&job.info);
    jpeg_stdio_src(&job.info, job.file);
    jpeg_save_markers(&job.info, JPEG_APP0 + 1, 0xFFFF);
    Outcome outcome = readHeader(job, page) ? Outcome::success() : libjpegFailure(job);
    if (outcome.ok && image != nullptr) outcome = readImage(job, page, *settings, *image, *facts);
    jpeg_destroy_decompress(&job.info);
    std::fclose(job.file);
    return outcome;
}

}  // namespace

Outcome readJpegFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                     ImageFacts& facts) {
    PageDescription page;
    Outcome outcome = withJpeg(path, &settings, &image, &facts, page);
    if (outcome.ok && settings.page > 1) {
        return Outcome::failure("--page " + std::to_string(settings.page) +
                                ": the file holds 1 page");
    }
    return outcome;
}

Outcome describeJpegFile(const std::string& path, PageDescription& page) {
    return withJpeg(path, nullptr, nullptr, nullptr, page);
}
