// Saving, into memory or a file. A save is composed in memory first and written by the output
// writer, so that a refused or failed save leaves a file already at the path as it was.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/c_records.h"
#include "api/call_guard.h"
#include "api/coded_pieces.h"
#include "api/library_coders.h"
#include "api/load_calls.h"
#include "api/output_results.h"
#include "api/save_reasons.h"
#include "coding/bitmap.h"
#include "coding/codec_results.h"
#include "dispatch/checked_size.h"
#include "dispatch/formats.h"
#include "host/file_service.h"
#include "io/memory_streams.h"

namespace cals {

namespace {

// The range 0 to 8 applies to each format; refuseUnholdable later refuses 6 where the file has a
// CALS header.
constexpr int32_t largestViewPerspective = 8;

bool isFormat(int32_t format) {
    return format == CALS_FORMAT_TYPE1 || format == CALS_FORMAT_G4TILE ||
           format == CALS_FORMAT_TYPE2;
}

// Runs before a row is read, since makeBitmap relies on positive sides and a positive stride. A
// resolution of 0 is accepted.
int checkImage(const cals_image& image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return CALS_E_INVALID_ARGUMENT;
    }
    // The sign is tested before the cast, because a negative stride would become a huge
    // std::size_t.
    if (image.stride <= 0 ||
        !cals::rowsAddressable(image.pixels, static_cast<std::size_t>(image.stride), image.width,
                               image.height))
        return CALS_E_INVALID_ARGUMENT;
    if (image.view_perspective < 0 || image.view_perspective > largestViewPerspective)
        return CALS_E_INVALID_ARGUMENT;
    if (image.x_dpi < 0 || image.y_dpi < 0) return CALS_E_INVALID_ARGUMENT;
    return CALS_OK;
}

// The image as the savers' bitmap. Rows narrower than the platform's padding are copied into
// padded ones, since tiles are read whole words at a time.
int makeBitmap(const cals_image& image, std::vector<uint8_t>& padded, Bitmap* bitmap) {
    std::memset(bitmap, 0, sizeof *bitmap);
    bitmap->width = image.width;
    bitmap->height = image.height;
    bitmap->resolution = image.x_dpi;
    bitmap->viewPerspective = image.view_perspective;
    const int32_t stride = bitmapStride(image.width);
    // Rows that are wide enough are used in place: `padded` stays empty and the bitmap points at
    // the caller's pixels, which must stay valid until the save ends.
    if (image.stride >= stride) {
        bitmap->stride = image.stride;
        bitmap->pixels = image.pixels;
        return CALS_OK;
    }
    // Rounds the one-bit pixels up to whole bytes: a width of 17 gives (17 + 7) / 8 = 3. Just
    // these bytes are copied from each row, and the zeros that `padded` was filled with remain
    // behind them.
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
    padded.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(padded.data() + static_cast<std::size_t>(y) * stride,
                    image.pixels + static_cast<std::size_t>(y) * image.stride, rowBytes);
    }
    bitmap->stride = stride;
    // The bitmap now points into `padded`, so the caller must keep that vector alive and unresized
    // for as long as the bitmap is used.
    bitmap->pixels = padded.data();
    return CALS_OK;
}

// Runs the format saver on `bitmap` with `coder` doing the Group 4 work; CALS_OK or the first
// failure.
int saveThrough(const Bitmap& bitmap, int32_t format, const DescriptiveTexts& texts,
                unsigned threads, SaveCoder& coder, MemoryWriter& writer) {
    // Both kinds of save end here and differ in the coder they pass. The request borrows the
    // bitmap and the texts, so these must outlive the call, and the thread count travels in
    // saveParam1.
    SaveRequest request{};
    request.fileName = "";
    request.bitmap = const_cast<Bitmap*>(&bitmap);
    request.bitsPerPixel = 1;
    request.format = format;
    request.saveParam1 = static_cast<int32_t>(threads);
    int result = saveFile(writer, coder, &request, &texts.records());
    // The savers report success as 1 or more.
    return result >= CALS_OK ? CALS_OK : result;
}

// Saves into `writer`; CALS_OK or the first failure.
int saveToMemory(const cals_image* image, int32_t format, const cals_save_options* options,
                 MemoryWriter& writer) {
    // The cheap tests of the arguments come first, then the limits of the format, then the
    // records, so that a refused image costs neither a copy of its rows nor any coding.
    if (image == nullptr) return CALS_E_INVALID_ARGUMENT;
    if (!isFormat(format)) return CALS_E_UNKNOWN_FORMAT;
    // Options may be null, which counts as 0 threads when threadsFor is asked below; a negative
    // count is refused.
    if (options != nullptr && options->threads < 0) return CALS_E_INVALID_ARGUMENT;
    int result = checkImage(*image);
    if (result != CALS_OK) return result;
    result = refuseUnholdable(
        {image->width, image->height, image->x_dpi, image->y_dpi, image->view_perspective}, format);
    if (result != CALS_OK) return result;
    DescriptiveTexts texts;
    result = texts.compose(image->records, image->record_count);
    if (result != CALS_OK) return result;
    // Declared in this scope because `bitmap` may point into it until saveThrough returns.
    std::vector<uint8_t> padded;
    Bitmap bitmap{};
    result = makeBitmap(*image, padded, &bitmap);
    if (result != CALS_OK) return result;
    const unsigned threads = threadsFor(options != nullptr ? options->threads : 0);
    EncodingCoder coder(threads);
    return saveThrough(bitmap, format, texts, threads, coder, writer);
}

// Saves the given code into `writer`; CALS_OK or the first failure.
int saveCodedToMemory(const cals_coded_image* image, int32_t format,
                      const cals_save_options* options, MemoryWriter& writer) {
    if (image == nullptr) return CALS_E_INVALID_ARGUMENT;
    if (!isFormat(format)) return CALS_E_UNKNOWN_FORMAT;
    if (options != nullptr && options->threads < 0) return CALS_E_INVALID_ARGUMENT;
    // Code is saved only as a file that a load with the default limit takes.
    if (image->width > 0 && image->height > 0 &&
        static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) >
            defaultPixelLimit)
        return CALS_E_IMAGE_TOO_LARGE;
    // Filled by givenPieces, read by verifyPieces, and moved into the coder at the end; it must
    // not be used after that move.
    std::vector<CodedBytes> pieces;
    int result = givenPieces(*image, format, pieces);
    if (result != CALS_OK) return result;
    result = refuseUnholdable(
        {image->width, image->height, image->x_dpi, image->y_dpi, image->view_perspective}, format);
    if (result != CALS_OK) return result;
    const unsigned threads = threadsFor(options != nullptr ? options->threads : 0);
    // Checking the code against the image is the default; a nonzero no_verify skips it. It runs
    // before the header's texts are composed, so bad code is reported ahead of a bad record.
    if (image->no_verify == 0) {
        result = verifyPieces(*image, format, pieces, threads);
        if (result != CALS_OK) return result;
    }
    DescriptiveTexts texts;
    result = texts.compose(image->records, image->record_count);
    if (result != CALS_OK) return result;
    // The copying coder reads no pixels; the savers only ask that the bitmap has some.
    static const uint8_t noPixels[1] = {0};
    Bitmap bitmap{};
    bitmap.width = image->width;
    bitmap.height = image->height;
    bitmap.stride = bitmapStride(image->width);
    // The cast only satisfies the type of the field. The array is const, so nothing may write
    // through this pointer, and being static it outlives the call.
    bitmap.pixels = const_cast<uint8_t*>(noPixels);
    bitmap.resolution = image->x_dpi;
    bitmap.viewPerspective = image->view_perspective;
    CopyingCoder coder(std::move(pieces));
    return saveThrough(bitmap, format, texts, threads, coder, writer);
}

// Takes the finished bytes in one call and turns the file writer's result into one of the
// library's.
int writeWhole(const char* path, const std::vector<uint8_t>& bytes) {
    return resultOfWrite(io::writeWholeFile(path, bytes.data(), bytes.size()));
}

// The bytes in memory of the library's allocator, for cals_free.
int handOut(const std::vector<uint8_t>& bytes, void** data, size_t* size) {
    // malloc(0) may return null, which would look like a lack of memory, so one byte is asked for.
    // An empty result therefore still gives a pointer to release, with a size of 0.
    void* out = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (out == nullptr) return CALS_E_CODEC_NO_MEMORY;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    *data = out;
    *size = bytes.size();
    return CALS_OK;
}

}  // namespace

}  // namespace cals

extern "C" {

int cals_save_file(const char* path, const cals_image* image, int32_t format,
                   const cals_save_options* options) {
    return cals::guardCall([&]() -> int {
        // Tested before the image, so a call with neither path nor image answers
        // CALS_E_NO_FILE_NAME. The path is not touched again until the whole save stands in
        // `writer`.
        if (path == nullptr) return CALS_E_NO_FILE_NAME;
        cals::MemoryWriter writer;
        int result = cals::saveToMemory(image, format, options, writer);
        if (result != CALS_OK) return result;
        return cals::writeWhole(path, writer.bytes());
    });
}

int cals_save_memory(const cals_image* image, int32_t format, const cals_save_options* options,
                     void** data, size_t* size) {
    return cals::guardCall([&]() -> int {
        // Once both pointers are known to be there, the results are cleared before any work. A
        // later failure thus leaves null and 0, never a stale pointer that the caller might
        // release.
        if (data == nullptr || size == nullptr) return CALS_E_INVALID_ARGUMENT;
        *data = nullptr;
        *size = 0;
        cals::MemoryWriter writer;
        int result = cals::saveToMemory(image, format, options, writer);
        if (result != CALS_OK) return result;
        return cals::handOut(writer.bytes(), data, size);
    });
}

int cals_save_coded_file(const char* path, const cals_coded_image* image, int32_t format,
                         const cals_save_options* options) {
    return cals::guardCall([&]() -> int {
        if (path == nullptr) return CALS_E_NO_FILE_NAME;
        cals::MemoryWriter writer;
        int result = cals::saveCodedToMemory(image, format, options, writer);
        // Returning here keeps a failed save from reaching writeWhole, so bytes composed up to the
        // failure are dropped with `writer`.
        if (result != CALS_OK) return result;
        return cals::writeWhole(path, writer.bytes());
    });
}

int cals_save_coded_memory(const cals_coded_image* image, int32_t format,
                           const cals_save_options* options, void** data, size_t* size) {
    return cals::guardCall([&]() -> int {
        // As in cals_save_memory, the results are cleared ahead of the save, and the block that
        // handOut gives belongs to the caller until cals_free.
        if (data == nullptr || size == nullptr) return CALS_E_INVALID_ARGUMENT;
        *data = nullptr;
        *size = 0;
        cals::MemoryWriter writer;
        int result = cals::saveCodedToMemory(image, format, options, writer);
        if (result != CALS_OK) return result;
        return cals::handOut(writer.bytes(), data, size);
    });
}

void cals_free(void* data) {
    // Pairs with the malloc in handOut, so that one C runtime both allocates and releases the
    // block. Null is accepted and does nothing.
    std::free(data);
}
}
