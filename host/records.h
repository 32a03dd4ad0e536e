// The records that cross the boundary between the host, the filter and the host's codec.
// Their byte layout is an interface: on 32-bit targets every offset below is fixed and checked.
// On 64-bit targets pointers are native; all other fields keep their order and widths.
#pragma once

#include <cstddef>
#include <cstdint>

// Host format codes.
constexpr int32_t formatCalsType1 = 50;
constexpr int32_t formatG4TileFile = 129;
constexpr int32_t formatCalsTiled = 130;
// Placed into StreamDescriptor.format right before every codec load.
constexpr int32_t formatCodecLoad = 70;

constexpr char formatNameCalsType1[] = "CALS Raster";
constexpr char formatNameG4TileFile[] = "CCITT G4";
constexpr char formatNameCalsTiled[] = "CCITT G4,Tiled";

struct FileInfo {
    int32_t format;             // 0
    uint8_t hostReserved0[16];  // 4
    int32_t width;              // 20
    int32_t height;             // 24
    int32_t bitsPerPixel;       // 28
    uint8_t hostReserved1[4];   // 32
    uint32_t imageBytes;        // 36
    char name[20];              // 40
    int32_t viewPerspective;    // 60
    int32_t reserved64;         // 64, set to 0 by fltInfo
    uint8_t hostReserved2[8];   // 68
    int32_t xResolution;        // 76
    int32_t yResolution;        // 80
};

struct InfoRequest {
    uint32_t hostReserved0;  // 0
    int32_t file;            // 4: handle opened by the host through the file service
    FileInfo* info;          // 8
};

// The host's bitmap. The filter reads width, height, bitmapParam, viewPerspective and
// resolution and writes only viewPerspective. Bytes 20 to 31 belong to our host platform:
// the row stride and the pixel pointer (1 bit per pixel, most significant bit first, 1 = black,
// rows padded to a multiple of 4 bytes, top row first).
struct Bitmap {
    uint8_t hostReserved0[8];  // 0
    int32_t width;             // 8
    int32_t height;            // 12
    int32_t bitmapParam;       // 16
    int32_t stride;            // 20: bytes per row (platform)
    union {
        uint8_t* pixels;     // 24: pixel rows (platform)
        uint64_t pixelSlot;  // keeps the pointer slot 8 bytes wide on every target
    };
    uint8_t hostReserved1[12];  // 32
    int32_t viewPerspective;    // 44
    uint8_t hostReserved2[20];  // 48
    int32_t resolution;         // 68
};

struct LoadRequest {
    const char* fileName;       // 0
    Bitmap* bitmap;             // 4
    int32_t loadParam1;         // 8
    int32_t loadParam2;         // 12
    uint8_t hostReserved0[76];  // 16
    FileInfo* info;             // 92
};

struct SaveRequest {
    const char* fileName;  // 0
    Bitmap* bitmap;        // 4
    int32_t bitsPerPixel;  // 8
    int32_t format;        // 12
    int32_t saveParam1;    // 16
    int32_t saveParam2;    // 20
    int32_t saveParam3;    // 24
};

struct StreamDescriptor {
    int32_t format;        // 0
    int32_t width;         // 4
    int32_t height;        // 8
    int32_t bitsPerPixel;  // 12
    int32_t xResolution;   // 16
    int32_t yResolution;   // 20
    int32_t dataOffset;    // 24
    uint32_t flags;        // 28: orientation bits
    uint8_t zero[1048];    // 32: always zero
};

struct TileLayout {
    int32_t tileWidth;      // 0
    int32_t tileHeight;     // 4
    uint32_t* tileOffsets;  // 8
    uint32_t* tileLengths;  // 12
    int32_t tileCount;      // 16
};

constexpr int32_t tileSize = 512;

// Tiles of an image, across then down: the one count of every tiled format, counted wide
// enough that no size overflows it.
inline int32_t countTilesAcross(int32_t width) {
    return static_cast<int32_t>((static_cast<int64_t>(width) + tileSize - 1) / tileSize);
}
inline int32_t countTilesDown(int32_t height) {
    return static_cast<int32_t>((static_cast<int64_t>(height) + tileSize - 1) / tileSize);
}
inline int64_t countTiles(int32_t width, int32_t height) {
    return static_cast<int64_t>(countTilesAcross(width)) * countTilesDown(height);
}

static_assert(sizeof(StreamDescriptor) == 1080, "StreamDescriptor is 1080 bytes");
static_assert(offsetof(StreamDescriptor, format) == 0, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, width) == 4, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, height) == 8, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, bitsPerPixel) == 12, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, xResolution) == 16, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, yResolution) == 20, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, dataOffset) == 24, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, flags) == 28, "StreamDescriptor layout");
static_assert(offsetof(StreamDescriptor, zero) == 32, "StreamDescriptor layout");

static_assert(offsetof(FileInfo, format) == 0, "FileInfo layout");
static_assert(offsetof(FileInfo, width) == 20, "FileInfo layout");
static_assert(offsetof(FileInfo, height) == 24, "FileInfo layout");
static_assert(offsetof(FileInfo, bitsPerPixel) == 28, "FileInfo layout");
static_assert(offsetof(FileInfo, imageBytes) == 36, "FileInfo layout");
static_assert(offsetof(FileInfo, name) == 40, "FileInfo layout");
static_assert(offsetof(FileInfo, viewPerspective) == 60, "FileInfo layout");
static_assert(offsetof(FileInfo, reserved64) == 64, "FileInfo layout");
static_assert(offsetof(FileInfo, xResolution) == 76, "FileInfo layout");
static_assert(offsetof(FileInfo, yResolution) == 80, "FileInfo layout");

static_assert(offsetof(Bitmap, width) == 8, "Bitmap layout");
static_assert(offsetof(Bitmap, height) == 12, "Bitmap layout");
static_assert(offsetof(Bitmap, bitmapParam) == 16, "Bitmap layout");
static_assert(offsetof(Bitmap, stride) == 20, "Bitmap layout");
static_assert(offsetof(Bitmap, pixels) == 24, "Bitmap layout");
static_assert(offsetof(Bitmap, viewPerspective) == 44, "Bitmap layout");
static_assert(offsetof(Bitmap, resolution) == 68, "Bitmap layout");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(void*) == 4, "32-bit target");
static_assert(offsetof(InfoRequest, file) == 4, "InfoRequest layout");
static_assert(offsetof(InfoRequest, info) == 8, "InfoRequest layout");
static_assert(offsetof(LoadRequest, fileName) == 0, "LoadRequest layout");
static_assert(offsetof(LoadRequest, bitmap) == 4, "LoadRequest layout");
static_assert(offsetof(LoadRequest, loadParam1) == 8, "LoadRequest layout");
static_assert(offsetof(LoadRequest, loadParam2) == 12, "LoadRequest layout");
static_assert(offsetof(LoadRequest, info) == 92, "LoadRequest layout");
static_assert(offsetof(SaveRequest, fileName) == 0, "SaveRequest layout");
static_assert(offsetof(SaveRequest, bitmap) == 4, "SaveRequest layout");
static_assert(offsetof(SaveRequest, bitsPerPixel) == 8, "SaveRequest layout");
static_assert(offsetof(SaveRequest, format) == 12, "SaveRequest layout");
static_assert(offsetof(SaveRequest, saveParam1) == 16, "SaveRequest layout");
static_assert(offsetof(SaveRequest, saveParam2) == 20, "SaveRequest layout");
static_assert(offsetof(SaveRequest, saveParam3) == 24, "SaveRequest layout");
static_assert(offsetof(TileLayout, tileWidth) == 0, "TileLayout layout");
static_assert(offsetof(TileLayout, tileHeight) == 4, "TileLayout layout");
static_assert(offsetof(TileLayout, tileOffsets) == 8, "TileLayout layout");
static_assert(offsetof(TileLayout, tileLengths) == 12, "TileLayout layout");
static_assert(offsetof(TileLayout, tileCount) == 16, "TileLayout layout");
static_assert(sizeof(TileLayout) == 20, "TileLayout is 20 bytes");
#endif
