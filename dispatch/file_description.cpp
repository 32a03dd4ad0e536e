#include "dispatch/file_description.h"

#include <cstdint>
#include <cstring>

#include "host/orientation.h"

namespace {

void putName(FileInfo* info, const char* name) {
    std::memcpy(info->name, name, std::strlen(name) + 1);
}

// Rows padded to 4 bytes, on unsigned 32-bit values, keeping the low 32 bits.
uint32_t countImageBytes(int32_t width, int32_t bitsPerPixel, int32_t height) {
    uint32_t rowBits = static_cast<uint32_t>(width) * static_cast<uint32_t>(bitsPerPixel);
    return (rowBits + 31u) / 32u * 4u * static_cast<uint32_t>(height);
}

// The bytes of the image in memory, rows padded to 4 bytes, without losing any bits.
uint64_t countTrueImageBytes(int32_t width, int32_t height) {
    return (static_cast<uint64_t>(width) + 31u) / 32u * 4u * static_cast<uint64_t>(height);
}

// A width or height of 0 or less (a missing or unreadable size) is a damaged header; an image
// whose bytes do not fit imageBytes would make a host allocate too little.
ResultCode checkDescribableSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return resultBadFormat;
    if (countTrueImageBytes(width, height) > UINT32_MAX) return resultNotSupported;
    return resultSuccess;
}

void finishDescription(FileInfo* info) {
    info->bitsPerPixel = 1;
    info->reserved64 = 0;
    info->imageBytes = countImageBytes(info->width, info->bitsPerPixel, info->height);
}

}  // namespace

ResultCode describeG4TileFile(const G4TileHeaderValues& header, FileInfo* info) {
    ResultCode result = checkDescribableSize(header.width, header.height);
    if (result != resultSuccess) return result;
    info->format = formatG4TileFile;
    putName(info, formatNameG4TileFile);
    info->width = header.width;
    info->height = header.height;
    // The orientation that the loaded bitmap is marked with.
    info->viewPerspective = viewPerspectiveFromFlags(orientationBitOfG4TileHeader(header));
    info->xResolution = header.resolution;
    info->yResolution = header.resolution;
    finishDescription(info);
    return resultSuccess;
}

ResultCode describeCalsFile(const StreamDescriptor& descriptor, CalsKind kind, FileInfo* info) {
    ResultCode result = checkDescribableSize(descriptor.width, descriptor.height);
    if (result != resultSuccess) return result;
    if (kind == calsKindType1) {
        info->format = formatCalsType1;
        putName(info, formatNameCalsType1);
    } else {
        info->format = formatCalsTiled;
        putName(info, formatNameCalsTiled);
    }
    info->width = descriptor.width;
    info->height = descriptor.height;
    info->xResolution = descriptor.xResolution;
    info->yResolution = descriptor.xResolution;
    info->viewPerspective = viewPerspectiveFromFlags(descriptor.flags);
    finishDescription(info);
    return resultSuccess;
}
