// Identification and loading, from a path or from memory.
#include "api/load_calls.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/c_records.h"
#include "api/call_guard.h"
#include "api/coded_loads.h"
#include "api/lenient_reading.h"
#include "api/lenient_warning.h"
#include "api/sources.h"
#include "coding/bitmap.h"
#include "coding/codec_results.h"
#include "coding/service_limits.h"
#include "dispatch/formats.h"

namespace cals {

unsigned threadsFor(int32_t requested) {
    return threadCountFrom(requested);
}

// Defaults are written first, so null options still give complete settings. A max_pixels of 0
// keeps the default limit, and a thread count of 0 means the same as no options.
int readLoadOptions(const cals_load_options* options, LoadSettings* settings) {
    settings->pixelLimit = defaultPixelLimit;
    settings->threads = threadsFor(0);
    if (options == nullptr) return CALS_OK;
    if (options->threads < 0) return CALS_E_INVALID_ARGUMENT;
    if (options->max_pixels != 0) settings->pixelLimit = options->max_pixels;
    settings->threads = threadsFor(options->threads);
    return CALS_OK;
}

namespace {

void putInfo(const FileInfo& from, cals_info* info) {
    info->format = from.format;
    info->width = from.width;
    info->height = from.height;
    info->x_dpi = from.xResolution;
    info->y_dpi = from.yResolution;
    info->view_perspective = from.viewPerspective;
}

// `info` is written only after a successful reading, so a failed call leaves the caller's record
// as it was.
int identifySource(Source& source, cals_info* info) {
    clearLenientWarning();
    if (source.result() != CALS_OK) return source.result();
    FileInfo described{};
    int result = readLeniently(source.stream(),
                               [&](ByteStream& in) { return describeFile(in, &described); });
    if (result != CALS_OK) return result;
    putInfo(described, info);
    return CALS_OK;
}

// Everything that can fail comes first. The image takes over bitmap.pixels only after the records
// are copied, so on an error the pixels still belong to the bitmap alone and loadStream can
// release them without the image pointing at them.
int fillImage(ByteStream& in, const Bitmap& bitmap, bool textHeader, cals_image* image) {
    std::vector<TextRecord> records;
    if (textHeader) {
        int result = readTextRecords(in, &records);
        if (result != CALS_OK) return result;
    }
    int result = copyRecordsOut(records, &image->records, &image->record_count);
    if (result != CALS_OK) return result;
    image->width = bitmap.width;
    image->height = bitmap.height;
    image->stride = bitmap.stride;
    image->pixels = bitmap.pixels;
    // The bitmap carries a single resolution, which serves for both axes.
    image->x_dpi = bitmap.resolution;
    image->y_dpi = bitmap.resolution;
    image->view_perspective = bitmap.viewPerspective;
    return CALS_OK;
}

// Locates the file's code, decodes it here, and reads its records.
int loadStream(ByteStream& in, const LoadSettings& settings, cals_image* image) {
    CodedLayout layout;
    int result = locateFile(in, &layout);
    if (result != CALS_OK) return result;
    // Zeroed so that the release below has a defined bitmap to work on even when decoding fails
    // early.
    Bitmap bitmap{};
    result = decodeLayout(in, layout, settings.pixelLimit, settings.threads, bitmap);
    // Only the message is added here; the result code stays, and the cleanup below still runs.
    if (result == CALS_E_IMAGE_TOO_LARGE) {
        failBecause(result, "An image of " + std::to_string(layout.info.width) + " x " +
                                std::to_string(layout.info.height) +
                                " pixels is more than the pixel limit (" +
                                std::to_string(settings.pixelLimit) + ").");
    }
    if (result == CALS_OK) result = fillImage(in, bitmap, layout.textHeader, image);
    // After a failure the image is empty again. That matters because readLeniently may call this a
    // second time with the same image, and because the caller may pass it to cals_image_free.
    if (result != CALS_OK) {
        bitmapRelease(&bitmap);
        std::memset(image, 0, sizeof *image);
    }
    return result;
}

// The order decides which error wins: a null image first, then bad options, then a source that
// could not be opened. A negative thread count is therefore reported even for a missing file. The
// image is zeroed before the options are read, so these later errors leave it empty.
int loadFrom(const cals_load_options* options, cals_image* image, Source& source) {
    clearLenientWarning();
    if (image == nullptr) return CALS_E_INVALID_ARGUMENT;
    std::memset(image, 0, sizeof *image);
    LoadSettings settings{};
    int result = readLoadOptions(options, &settings);
    if (result != CALS_OK) return result;
    if (source.result() != CALS_OK) return source.result();
    return readLeniently(source.stream(),
                         [&](ByteStream& in) { return loadStream(in, settings, image); });
}

}  // namespace

}  // namespace cals

extern "C" {

// `info` is checked before the source is made, so a null one is refused without opening the file.
int cals_identify_file(const char* path, cals_info* info) {
    return cals::guardCall([&]() -> int {
        if (info == nullptr) return CALS_E_INVALID_ARGUMENT;
        cals::Source source(path);
        return cals::identifySource(source, info);
    });
}

int cals_identify_memory(const void* data, size_t size, cals_info* info) {
    return cals::guardCall([&]() -> int {
        if (info == nullptr) return CALS_E_INVALID_ARGUMENT;
        cals::Source source(data, size);
        return cals::identifySource(source, info);
    });
}

// The source lives inside the guarded lambda, so it lasts through both possible runs and is gone
// before the call returns.
int cals_load_file(const char* path, const cals_load_options* options, cals_image* image) {
    return cals::guardCall([&]() -> int {
        cals::Source source(path);
        return cals::loadFrom(options, image, source);
    });
}

int cals_load_memory(const void* data, size_t size, const cals_load_options* options,
                     cals_image* image) {
    return cals::guardCall([&]() -> int {
        cals::Source source(data, size);
        return cals::loadFrom(options, image, source);
    });
}

// Pixels go to std::free, so the decoder's bitmap must hold memory from the malloc family. Zeroing
// the image afterwards makes a second call harmless.
void cals_image_free(cals_image* image) {
    if (image == nullptr) return;
    std::free(image->pixels);
    cals::releaseRecords(image->records, image->record_count);
    std::memset(image, 0, sizeof *image);
}

// The match is exact and case-sensitive, and where a keyword occurs twice the first record wins.
// The returned text belongs to the image and ends with cals_image_free; null means that no record
// matched or an argument was null.
const char* cals_image_record(const cals_image* image, const char* keyword) {
    if (image == nullptr || keyword == nullptr || image->records == nullptr) return nullptr;
    for (size_t i = 0; i < image->record_count; ++i) {
        const cals_record& record = image->records[i];
        if (record.keyword != nullptr && std::strcmp(record.keyword, keyword) == 0)
            return record.value;
    }
    return nullptr;
}
}
