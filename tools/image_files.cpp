#include "tools/image_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/result_codes.h"
#include "tools/filter_calls.h"
#include "tools/messages.h"
#include "tools/pbm_file.h"
#include "tools/png_file.h"
#include "tools/tiff_file.h"

namespace {

ImageFormat formatOfHostCode(int32_t code) {
    if (code == formatG4TileFile) return ImageFormat::g4TileFile;
    if (code == formatCalsTiled) return ImageFormat::calsTiled;
    return ImageFormat::calsType1;
}

// The first bytes of a file, for recognising the image libraries' formats.
std::size_t readFirstBytes(const std::string& path, uint8_t* bytes, std::size_t count) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::size_t got = std::fread(bytes, 1, count, file);
    std::fclose(file);
    return got;
}

Outcome notRecognised(const std::string& path, int32_t filterResult) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error) {
        return Outcome::failure("the file is empty");
    }
    const std::string filterSays = "the filter says: " + describeFilterResult(filterResult);
    if (filterResult == resultReadFailed) {
        return Outcome::failure("unknown format, or a truncated file; " + filterSays);
    }
    return Outcome::failure("unknown format: not a CALS, Group 4 tile, PBM, PNG or TIFF file; " +
                            filterSays);
}

Outcome readLibraryFormat(const std::string& path, ImageFormat format, const ReadSettings& settings,
                          HostBitmap& image) {
    switch (format) {
        case ImageFormat::pbm:
            return readNetpbmFile(path, settings, image);
        case ImageFormat::png:
            return readPngFile(path, settings, image);
        default:
            return readTiffFile(path, settings, image);
    }
}

}  // namespace

Outcome readImageFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                      ImageFormat& found) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return Outcome::failure("is a directory");
    FilterIdentity identity = identifyWithFilter(path);
    if (identity.openFailed) {
        return Outcome::failure("cannot open the file: " +
                                describeSystemError(identity.systemError));
    }
    if (identity.result == resultSuccess) {
        found = formatOfHostCode(identity.info.format);
        return loadWithFilter(path, settings, image);
    }
    uint8_t first[8] = {};
    std::optional<ImageFormat> library =
        recogniseLibraryFormat(first, readFirstBytes(path, first, 8));
    if (!library) return notRecognised(path, identity.result);
    found = *library;
    return readLibraryFormat(path, *library, settings, image);
}

Outcome writeImageFile(const std::string& path, ImageFormat format, const WriteSettings& settings,
                       HostBitmap& image) {
    switch (format) {
        case ImageFormat::pbm:
            return writePbmFile(path, image);
        case ImageFormat::png:
            return writePngFile(path, image);
        case ImageFormat::tiff:
            return writeTiffFile(path, image);
        default:
            return saveWithFilter(path, format, settings, image);
    }
}
