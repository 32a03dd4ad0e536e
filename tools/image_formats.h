// The formats that calstool reads and writes, their names on the command line, the extensions
// it knows them by, and recognition of the image libraries' formats by their first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ImageFormat { calsType1, calsTiled, g4TileFile, pbm, png, tiff, pdf, jpeg };

// The name used with --to: cals1, cals2, g4tile, pbm, png, tiff, pdf (written only).
const char* formatOptionName(ImageFormat format);
std::optional<ImageFormat> formatFromOptionName(std::string_view name);

// By the extension of a path, case-insensitive: .cal .ct1 .ct2 .g4 .pbm .png .tif .tiff.
std::optional<ImageFormat> formatFromPath(const std::string& path);

// The filter's host format code (50, 130, 129), or 0 for the image libraries' formats.
int32_t hostFormatCode(ImageFormat format);
// The format of a host format code of the filter's (50, 130, 129).
ImageFormat formatFromHostCode(int32_t code);
inline bool isFilterFormat(ImageFormat format) {
    return hostFormatCode(format) != 0;
}
// True for CALS Type 1 and Type 2, whose header records the orientation.
bool recordsOrientation(ImageFormat format);

// PBM (any Netpbm image: P1 to P6), PNG or TIFF by the first bytes of a file.
std::optional<ImageFormat> recogniseLibraryFormat(const uint8_t* bytes, std::size_t count);
