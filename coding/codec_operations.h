// The work behind the codec service's four operations, on plain references. Each returns 1 or
// one of the failure codes of coding/codec_results.h and may throw std::bad_alloc, which the
// service turns into codecNoMemory.
#pragma once

#include <cstdint>

#include "coding/codec_results.h"
#include "host/records.h"
#include "io/byte_stream.h"

// Decodes the stream from descriptor.dataOffset to the end of the file into a new bitmap.
int32_t loadStreamImage(cals::ByteStream& file, const StreamDescriptor& descriptor, Bitmap& bitmap,
                        uint64_t pixelLimit);

// Decodes the tiles that the layout places behind descriptor.dataOffset into a new bitmap.
int32_t loadTiledImage(cals::ByteStream& file, const StreamDescriptor& descriptor,
                       const TileLayout& layout, const uint8_t* tileFlags, Bitmap& bitmap,
                       uint64_t pixelLimit, unsigned threads);

// Writes the stream of the whole bitmap from the current position.
int32_t saveStreamImage(cals::ByteStream& file, const Bitmap& bitmap);

// Writes the bitmap's tiles from the current position, each behind `gap` free bytes, and
// reports their lengths, offsets and flags.
int32_t saveTiledImage(cals::ByteStream& file, const Bitmap& bitmap, TileLayout& layout,
                       uint8_t* tileFlags, int32_t gap, unsigned threads);

// Sets what a successful load tells besides the pixels.
void describeLoadedBitmap(const StreamDescriptor& descriptor, Bitmap& bitmap);

// Whether the bitmap holds pixel rows that can be coded.
bool isCodableBitmap(const Bitmap& bitmap);

// Runs one operation as a service call: the only exceptions that the operations let out are
// failed allocations, which become codecNoMemory.
template <typename Operation>
int32_t runCodecOperation(Operation operation) {
    try {
        return operation();
    } catch (...) {
        return codecNoMemory;
    }
}
