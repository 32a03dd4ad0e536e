/*
 * Builds the description of an image file from its headers, one PageDescription for each page. The
 * path goes first to the filter, then to a check of the file's first bytes that picks an image
 * library, and last to the search for a Group 4 PDF; the first that accepts it fills in the
 * description. Whatever the source, the page sizes are checked before success is returned.
 * Counting pages runs the same description and keeps only the number.
 */
#include "tools/image_description.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/result_codes.h"
#include "tools/coded_description.h"
#include "tools/filter_calls.h"
#include "tools/image_files.h"
#include "tools/jpeg_file.h"
#include "tools/messages.h"
#include "tools/pbm_file.h"
#include "tools/png_file.h"
#include "tools/tiff_file.h"

namespace {

void describeFilterFile(const FileInfo& info, ImageDescription& description) {
    description.type = formatFromHostCode(info.format);
    description.formatCode = info.format;
    // strnlen stops at the end of the field, so a name that fills it without a terminator is not
    // read past.
    description.name = std::string(info.name, strnlen(info.name, sizeof info.name));
    description.imageBytes = info.imageBytes;
    PageDescription page;
    page.width = info.width;
    page.height = info.height;
    page.xResolution = info.xResolution;
    page.yResolution = info.yResolution;
    page.viewPerspective = info.viewPerspective;
    page.bitsPerPixel = info.bitsPerPixel;
    description.pages.push_back(page);
}

Outcome describeLibraryFile(const std::string& path, ImageFormat type,
                            ImageDescription& description) {
    description.type = type;
    PageDescription page;
    Outcome outcome = Outcome::success();
    if (type == ImageFormat::tiff) {
        description.name = "TIFF";
        outcome = describeTiffFile(path, description.pages);
    } else if (type == ImageFormat::png) {
        description.name = "PNG";
        outcome = describePngFile(path, page);
        // The page is added even when its reader failed; the outcome, not the page count, tells
        // whether it can be used.
        description.pages.push_back(page);
    } else if (type == ImageFormat::jpeg) {
        description.name = "JPEG";
        outcome = describeJpegFile(path, page);
        description.pages.push_back(page);
    } else {
        description.name = "Netpbm";
        outcome = describeNetpbmFile(path, description.pages);
    }
    // The byte count describes the first page as bi-level, whatever its own depth, and a file
    // without pages leaves it 0.
    if (outcome.ok && !description.pages.empty()) {
        const PageDescription& first = description.pages.front();
        description.imageBytes = bilevelImageBytes(first.width, first.height);
    }
    return outcome;
}

// A size of 0 or less describes no image: the header is damaged.
Outcome checkSizes(const ImageDescription& description) {
    // Stops at the first bad page. The page number is given only when there are several: a second
    // page of width 0 reads "of page 2: width 0".
    for (std::size_t i = 0; i < description.pages.size(); ++i) {
        const PageDescription& page = description.pages[i];
        if (page.width > 0 && page.height > 0) continue;
        std::string where =
            description.pages.size() > 1 ? " of page " + std::to_string(i + 1) : std::string();
        return Outcome::failure("the header gives an impossible size" + where + ": width " +
                                std::to_string(page.width) + ", height " +
                                std::to_string(page.height) + " pixels");
    }
    return Outcome::success();
}

}  // namespace

int64_t bilevelImageBytes(int64_t width, int64_t height) {
    // Rounds each row up to whole 32-bit units: 1700 pixels give 1731 / 32 = 54 units, or 216
    // bytes, and 2200 such rows take 475200 bytes. The 64-bit type keeps large products from
    // overflowing.
    return (width + 31) / 32 * 4 * height;
}

Outcome describeImageFile(const std::string& path, ImageDescription& description) {
    std::error_code error;
    // A path that cannot be queried counts as no directory here, so the open that follows gives
    // the system's reason.
    if (std::filesystem::is_directory(path, error)) return Outcome::failure("is a directory");
    FilterIdentity identity = identifyWithFilter(path);
    if (identity.openFailed) {
        return Outcome::failure("cannot open the file: " +
                                describeSystemError(identity.systemError));
    }
    Outcome outcome = Outcome::success();
    if (identity.result == resultSuccess) {
        describeFilterFile(identity.info, description);
        description.readWarning = identity.readWarning;
    } else if (std::optional<ImageFormat> library = recogniseLibraryFile(path)) {
        outcome = describeLibraryFile(path, *library, description);
    } else if (describeGroup4Pdf(path, description)) {
        outcome = Outcome::success();
    } else {
        // The filter's own result is passed on, since it shapes the message for a file that
        // nothing accepted.
        return notRecognised(path, identity.result);
    }
    // An earlier failure is returned unchanged, so its reason is not hidden by a size that was
    // never filled in.
    return outcome.ok ? checkSizes(description) : outcome;
}

int32_t countImagePages(const std::string& path) {
    ImageDescription description;
    // A successful description with no pages also counts as 1, so callers always get at least one
    // page to try.
    if (!describeImageFile(path, description).ok || description.pages.empty()) return 1;
    return static_cast<int32_t>(description.pages.size());
}
