/*
 * Finds the coded pieces of a file by the route that copies least. locateLayout tries the memory
 * of a /vsimem/ file, then the library's own walk of a regular disk file, and falls back to
 * reading the open handle into a temporary buffer.
 */
#include "gdal/file_layout.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <cstdint>
#include <new>
#include <vector>

namespace cals_gdal {

namespace {

// Directories and devices fail the regular-file test and so go through the handle instead.
bool isLocalFile(const char* path) {
    if (STARTS_WITH(path, "/vsi")) return false;
    VSIStatBufL status;
    return VSIStatL(path, &status) == 0 && VSI_ISREG(status.st_mode);
}

int locateThroughReading(VSILFILE* file, cals_layout* layout) {
    if (VSIFSeekL(file, 0, SEEK_END) != 0) return CALS_E_READ_FAILED;
    const vsi_l_offset size = VSIFTellL(file);
    // Where size_t has 32 bits, a larger file would be cut short by the cast below.
    if (size > SIZE_MAX) return CALS_E_CODEC_NO_MEMORY;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    }
    if (VSIFSeekL(file, 0, SEEK_SET) != 0 ||
        VSIFReadL(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return CALS_E_READ_FAILED;
    }
    return cals_locate_memory(bytes.data(), bytes.size(), layout);
}

}  // namespace

int locateLayout(const char* path, VSILFILE* file, cals_layout* layout) {
    if (STARTS_WITH(path, "/vsimem/")) {
        vsi_l_offset size = 0;
        // FALSE leaves the buffer owned by the virtual file system, so it must not be freed here.
        const GByte* bytes = VSIGetMemFileBuffer(path, &size, FALSE);
        if (bytes != nullptr)
            return cals_locate_memory(bytes, static_cast<std::size_t>(size), layout);
    }
    if (isLocalFile(path)) return cals_locate_file(path, layout);
    return locateThroughReading(file, layout);
}

}  // namespace cals_gdal
