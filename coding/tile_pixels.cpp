#include "coding/tile_pixels.h"

#include <algorithm>
#include <cstring>

namespace {

// What of one tile row lies inside the image: whole bytes, then the mask of the pixels of a
// last, partly covered byte (0 when there is none).
struct RowSpan {
    int32_t wholeBytes;
    uint8_t lastByteMask;
};

RowSpan spanInImage(int32_t imageWidth, int32_t column) {
    int32_t pixels = std::min(tileSize, imageWidth - column * tileSize);
    return RowSpan{pixels / 8, static_cast<uint8_t>(0xFF00u >> (pixels % 8))};
}

// The bytes of a bitmap row that belong to the tile: 64, or in the last column what is left of
// the row, padding included.
int32_t rowShare(const Bitmap& bitmap, int32_t column) {
    return std::min(tileRowBytes, bitmap.stride - column * tileRowBytes);
}

uint8_t* tilePlace(int32_t column, int32_t row, const Bitmap& bitmap) {
    return bitmap.pixels + static_cast<std::size_t>(row) * tileSize * bitmap.stride +
           static_cast<std::size_t>(column) * tileRowBytes;
}

int32_t rowsInImage(int32_t imageHeight, int32_t row) {
    return std::min(tileSize, imageHeight - row * tileSize);
}

// A tile's rows lie a bitmap row apart, further than the processor looks ahead by itself, so
// each row would be a wait on memory. Asking for a row this many rows early hides the wait.
constexpr int32_t rowsFetchedAhead = 8;

// Asks for the cache lines of the tile row that lies rowsFetchedAhead rows below row y, which
// begins at `place`, when the tile has that row.
template <int forWriting>
void fetchRowAhead(const uint8_t* place, int32_t y, int32_t rows, int32_t stride) {
    if (y + rowsFetchedAhead >= rows) return;
    const uint8_t* ahead = place + static_cast<std::size_t>(rowsFetchedAhead) * stride;
    __builtin_prefetch(ahead, forWriting);
    __builtin_prefetch(ahead + tileRowBytes - 1, forWriting);
}

}  // namespace

void copyTileFromBitmap(const Bitmap& bitmap, int32_t column, int32_t row, uint8_t* tile) {
    RowSpan span = spanInImage(bitmap.width, column);
    int32_t rows = rowsInImage(bitmap.height, row);
    std::size_t covered = static_cast<std::size_t>(span.wholeBytes) + (span.lastByteMask != 0);
    const uint8_t* source = tilePlace(column, row, bitmap);
    for (int32_t y = 0; y < rows; ++y) {
        fetchRowAhead<0>(source, y, rows, bitmap.stride);
        uint8_t* target = tile + static_cast<std::size_t>(y) * tileRowBytes;
        std::memcpy(target, source, static_cast<std::size_t>(span.wholeBytes));
        if (span.lastByteMask != 0)
            target[span.wholeBytes] = source[span.wholeBytes] & span.lastByteMask;
        std::memset(target + covered, 0, tileRowBytes - covered);
        source += bitmap.stride;
    }
    std::memset(tile + static_cast<std::size_t>(rows) * tileRowBytes, 0,
                static_cast<std::size_t>(tileSize - rows) * tileRowBytes);
}

void placeTileInBitmap(const uint8_t* tile, int32_t column, int32_t row, Bitmap& bitmap) {
    RowSpan span = spanInImage(bitmap.width, column);
    int32_t rows = rowsInImage(bitmap.height, row);
    int32_t share = rowShare(bitmap, column);
    uint8_t* target = tilePlace(column, row, bitmap);
    for (int32_t y = 0; y < rows; ++y) {
        fetchRowAhead<1>(target, y, rows, bitmap.stride);
        const uint8_t* source = tile + static_cast<std::size_t>(y) * tileRowBytes;
        std::memcpy(target, source, static_cast<std::size_t>(span.wholeBytes));
        int32_t done = span.wholeBytes;
        if (span.lastByteMask != 0) {
            target[done] = source[done] & span.lastByteMask;
            ++done;
        }
        if (done < share) std::memset(target + done, 0, static_cast<std::size_t>(share - done));
        target += bitmap.stride;
    }
}

void clearTileInBitmap(int32_t column, int32_t row, Bitmap& bitmap) {
    int32_t rows = rowsInImage(bitmap.height, row);
    std::size_t share = static_cast<std::size_t>(rowShare(bitmap, column));
    uint8_t* target = tilePlace(column, row, bitmap);
    for (int32_t y = 0; y < rows; ++y) {
        std::memset(target, 0, share);
        target += bitmap.stride;
    }
}
