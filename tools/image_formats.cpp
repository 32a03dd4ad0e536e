/*
 * Translates image formats to and from option names, filter codes and file extensions through two
 * constant tables, each scanned from the top to the first match. Lookups that start from a format
 * go through rowOf; the reverse ones compare names, codes or extensions row by row.
 * recogniseLibraryFormat stands apart: it uses no table and judges by the first bytes of a file.
 */
#include "tools/image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/records.h"

namespace {

struct FormatRow {
    ImageFormat format;
    const char* optionName;
    int32_t hostCode;
};

// Each ImageFormat needs a row, because rowOf treats a format without one as the first row, cals1.
// A hostCode of 0 is what makes isFilterFormat false.
constexpr FormatRow formatRows[] = {
    {ImageFormat::calsType1, "cals1", formatCalsType1},
    {ImageFormat::calsTiled, "cals2", formatCalsTiled},
    {ImageFormat::g4TileFile, "g4tile", formatG4TileFile},
    {ImageFormat::pbm, "pbm", 0},
    {ImageFormat::png, "png", 0},
    {ImageFormat::tiff, "tiff", 0},
    {ImageFormat::pdf, "pdf", 0},
    {ImageFormat::jpeg, "jpeg", 0},  // read, never written
};

struct ExtensionRow {
    const char* extension;
    ImageFormat format;
};

constexpr ExtensionRow extensionRows[] = {
    {".cal", ImageFormat::calsType1}, {".ct1", ImageFormat::calsType1},
    {".ct2", ImageFormat::calsTiled}, {".g4", ImageFormat::g4TileFile},
    {".pbm", ImageFormat::pbm},       {".png", ImageFormat::png},
    {".tif", ImageFormat::tiff},      {".tiff", ImageFormat::tiff},
    {".pdf", ImageFormat::pdf},
};

const FormatRow& rowOf(ImageFormat format) {
    for (const FormatRow& row : formatRows) {
        if (row.format == format) return row;
    }
    return formatRows[0];
}

std::string lowerCase(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so the bytes are taken as
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* formatOptionName(ImageFormat format) {
    return rowOf(format).optionName;
}

std::optional<ImageFormat> formatFromOptionName(std::string_view name) {
    const std::string lower = lowerCase(std::string(name));
    for (const FormatRow& row : formatRows) {
        // "PNG" matches png, but "jpeg" gives nothing although formatOptionName returns that name.
        if (lower == row.optionName && row.format != ImageFormat::jpeg) return row.format;
    }
    return std::nullopt;
}

std::optional<ImageFormat> formatFromPath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "a.d/scan" the dot is at 1 and the
    // slash at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension = lowerCase(path.substr(dot));
    for (const ExtensionRow& row : extensionRows) {
        if (extension == row.extension) return row.format;
    }
    return std::nullopt;
}

int32_t hostFormatCode(ImageFormat format) {
    return rowOf(format).hostCode;
}

ImageFormat formatFromHostCode(int32_t code) {
    for (const FormatRow& row : formatRows) {
        // Code 0 is shared by several rows and identifies none, so it falls through to calsType1,
        // as an unknown code does.
        if (row.hostCode == code && code != 0) return row.format;
    }
    return ImageFormat::calsType1;
}

bool recordsOrientation(ImageFormat format) {
    return format == ImageFormat::calsType1 || format == ImageFormat::calsTiled;
}

std::optional<ImageFormat> recogniseLibraryFormat(const uint8_t* bytes, std::size_t count) {
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test checks count before it touches bytes, so a short or empty file gives nullopt and
    // is not read past its end.
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) return ImageFormat::png;
    if (count >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42))) {
        return ImageFormat::tiff;
    }
    if (count >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 43 && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 43))) {
        return ImageFormat::tiff;  // BigTIFF
    }
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return ImageFormat::jpeg;
    }
    if (count >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        return ImageFormat::pbm;
    }
    return std::nullopt;
}
