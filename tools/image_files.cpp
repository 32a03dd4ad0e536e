/*
 * Reads one page of an image file into a HostBitmap and explains why a file cannot be read. A path
 * is first identified by the filter; if that succeeds, the filter also loads it, and otherwise the
 * first bytes choose one of the image libraries' readers. Facts about the file are filled in
 * before its pixels are loaded. When the filter's load fails on the coded data, the file is
 * searched again for the place of the damage, which is added to the message.
 */
#include "tools/image_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "coding/codec_results.h"
#include "host/result_codes.h"
#include "tools/filter_calls.h"
#include "tools/gray_rows.h"
#include "tools/jpeg_file.h"
#include "tools/messages.h"
#include "tools/pbm_file.h"
#include "tools/png_file.h"
#include "tools/tiff_file.h"

namespace {

constexpr std::size_t calsHeaderBytes = 2048;

// The first bytes of a file, for recognising the image libraries' formats.
std::size_t readFirstBytes(const std::string& path, uint8_t* bytes, std::size_t count) {
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives 0 bytes, the same as an empty one, so callers simply
    // recognise nothing in it.
    if (file == nullptr) return 0;
    std::size_t got = std::fread(bytes, 1, count, file);
    std::fclose(file);
    return got;
}

// The text records of a CALS header name these keywords within the first of them.
bool looksLikeCalsHeader(const std::string& path) {
    uint8_t first[calsHeaderBytes] = {};
    std::size_t got = readFirstBytes(path, first, sizeof first);
    // Built from the count actually read, so a short file's text does not include the zero fill.
    std::string text(reinterpret_cast<const char*>(first), got);
    return text.find("rtype:") != std::string::npos && text.find("rpelcnt:") != std::string::npos;
}

}  // namespace

// Goes from the surest reason to the vaguest: an empty file, a header with CALS keywords that the
// filter rejected, a failed read, then an unknown format. All but the first quote the filter's
// result.
Outcome notRecognised(const std::string& path, int32_t filterResult) {
    std::error_code error;
    // The error is tested too, so a size that could not be had is not called empty.
    if (std::filesystem::file_size(path, error) == 0 && !error) {
        return Outcome::failure("the file is empty");
    }
    const std::string filterSays = "the filter says: " + describeFilterResult(filterResult);
    if (filterResult == resultBadFormat && looksLikeCalsHeader(path)) {
        return Outcome::failure("the CALS header is damaged or describes no image; " + filterSays);
    }
    if (filterResult == resultReadFailed) {
        return Outcome::failure("unknown format, or a truncated file; " + filterSays);
    }
    return Outcome::failure("unknown format: not a CALS, Group 4 tile, PBM, PNG or TIFF file; " +
                            filterSays);
}

namespace {

Outcome readLibraryFormat(const std::string& path, ImageFormat format, const ReadSettings& settings,
                          HostBitmap& image, ImageFacts& facts) {
    // Formats without a case of their own go to the TIFF reader, so a new library format needs its
    // case here.
    switch (format) {
        case ImageFormat::pbm:
            return readNetpbmFile(path, settings, image, facts);
        case ImageFormat::png:
            return readPngFile(path, settings, image, facts);
        case ImageFormat::jpeg:
            return readJpegFile(path, settings, image, facts);
        default:
            return readTiffFile(path, settings, image, facts);
    }
}

// The filter's formats hold one page each.
Outcome checkSinglePage(const ReadSettings& settings) {
    // Page numbers of 1 and below all mean the only page.
    if (settings.page <= 1) return Outcome::success();
    return Outcome::failure("--page " + std::to_string(settings.page) + ": the file holds 1 page");
}

}  // namespace

namespace {

// The codec's results for coded data that cannot be decoded.
bool isDecodingFailure(const Outcome& outcome) {
    // Other failures, such as an image over the limit, say nothing about where data breaks and
    // must not start a search.
    for (int32_t result : {codecInvalidCode, codecRunPastLineEnd, codecDataEndedEarly}) {
        if (outcome.result == result) return true;
    }
    return false;
}

}  // namespace

std::optional<ImageFormat> recogniseLibraryFile(const std::string& path) {
    uint8_t first[8] = {};
    // The count goes along with the buffer because a file shorter than 8 bytes leaves zeros behind
    // its own bytes.
    return recogniseLibraryFormat(first, readFirstBytes(path, first, 8));
}

Outcome readImageFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                      ImageFacts& facts) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return Outcome::failure("is a directory");
    FilterIdentity identity = identifyWithFilter(path);
    if (identity.openFailed) {
        return Outcome::failure("cannot open the file: " +
                                describeSystemError(identity.systemError));
    }
    if (identity.result == resultSuccess) {
        const FileInfo& info = identity.info;
        facts.format = formatFromHostCode(info.format);
        // A negative resolution is recorded as 0. A missing vertical one takes the horizontal
        // value, so 300 by 0 becomes 300 by 300.
        facts.xResolution = std::max(info.xResolution, 0);
        facts.yResolution = info.yResolution > 0 ? info.yResolution : facts.xResolution;
        facts.bilevel = true;
        facts.pages = 1;
        Outcome outcome = checkSinglePage(settings);
        // A limit beyond what the host record holds is checked here.
        if (outcome.ok && settings.maxPixels > INT32_MAX)
            outcome = checkImageSize(info.width, info.height, settings.maxPixels);
        // A wrong page number or an oversized image ends here, before any pixels are decoded.
        if (!outcome.ok) return outcome;
        outcome = loadWithFilter(path, settings, image);
        // The search reads and decodes the file anew, so it runs only after a decoding failure and
        // costs a good file nothing.
        if (!outcome.ok && isDecodingFailure(outcome)) {
            std::string where = locateDamage(path);
            // Only the text grows, for example by "; the data breaks at row 349 of 1100"; the
            // result code stays the one from the load.
            if (!where.empty()) outcome.message += "; the data breaks " + where;
        }
        return outcome;
    }
    std::optional<ImageFormat> library = recogniseLibraryFile(path);
    if (!library) return notRecognised(path, identity.result);
    // Set before the reader runs, so the caller knows the format even if reading then fails.
    facts.format = *library;
    return readLibraryFormat(path, *library, settings, image, facts);
}
