/*
 * Fills pixel reads of the band from the page's decoded pieces, one byte a pixel. IReadBlock and a
 * plain full-size byte read both go through fillWindow; other requests go to GDAL's base class.
 * fillWindow sends an unturned page to fillStored, which spreads runs of bits, and a turned one to
 * fillTurned, which follows the dataset's mapping pixel by pixel. Both stop with CE_Failure at the
 * first piece that comes back null, and what was filled before stays in the buffer.
 */
#include "gdal/cals_raster_band.h"

#include <algorithm>
#include <cstring>

#include "gdal/bit_rows.h"
#include "gdal/cals_dataset.h"

namespace cals_gdal {

CalsRasterBand::CalsRasterBand(CalsDataset* dataset, int blockWidth, int blockHeight)
    : dataset_(dataset) {
    poDS = dataset;
    nBand = 1;
    eDataType = GDT_Byte;
    // The raster size is not set here: GDAL's SetBand copies it from the dataset, which therefore
    // needs its own size before it adds the band.
    nBlockXSize = blockWidth;
    nBlockYSize = blockHeight;
    const GDALColorEntry white = {255, 255, 255, 255};
    const GDALColorEntry black = {0, 0, 0, 255};
    colours_.SetColorEntry(0, &white);
    colours_.SetColorEntry(1, &black);
    // Calling the GDALRasterBand version passes by the PAM one, so this fixed item does not mark
    // the side file as needing a save.
    GDALRasterBand::SetMetadataItem("NBITS", "1", "IMAGE_STRUCTURE");
}

CPLErr CalsRasterBand::IReadBlock(int blockX, int blockY, void* image) {
    const int x0 = blockX * nBlockXSize;
    const int y0 = blockY * nBlockYSize;
    // With 512-pixel blocks on a raster 700 wide, block 1 starts at 512 and has 700 - 512 = 188
    // image columns.
    const int width = std::min(nBlockXSize, nRasterXSize - x0);
    const int height = std::min(nBlockYSize, nRasterYSize - y0);
    GByte* out = static_cast<GByte*>(image);
    // The part of an edge block beyond the image is white.
    std::memset(out, 0, static_cast<std::size_t>(nBlockXSize) * nBlockYSize);
    return fillWindow(x0, y0, width, height, out, nBlockXSize);
}

CPLErr CalsRasterBand::IRasterIO(GDALRWFlag direction, int x, int y, int width, int height,
                                 void* buffer, int bufferWidth, int bufferHeight,
                                 GDALDataType bufferType, GSpacing pixelSpace, GSpacing lineSpace,
                                 GDALRasterIOExtraArg* extra) {
    // fillWindow writes neighbouring pixels to neighbouring bytes, without scaling or type
    // conversion, so these conditions must all hold; the line spacing is free.
    const bool direct = direction == GF_Read && bufferType == GDT_Byte && pixelSpace == 1 &&
                        bufferWidth == width && bufferHeight == height;
    if (!direct) {
        return GDALPamRasterBand::IRasterIO(direction, x, y, width, height, buffer, bufferWidth,
                                            bufferHeight, bufferType, pixelSpace, lineSpace, extra);
    }
    return fillWindow(x, y, width, height, static_cast<GByte*>(buffer), lineSpace);
}

// A turned window is filled a tile-sized square at a time, so that the squares' few stored
// tiles stay among the decoded ones kept however wide the window is.
CPLErr CalsRasterBand::fillWindow(int x0, int y0, int width, int height, GByte* out,
                                  GSpacing lineSpace) {
    if (dataset_->mapping().isIdentity()) return fillStored(x0, y0, width, height, out, lineSpace);
    for (int top = 0; top < height; top += CALS_TILE_SIZE) {
        for (int left = 0; left < width; left += CALS_TILE_SIZE) {
            const CPLErr error = fillTurned(
                x0 + left, y0 + top, std::min(CALS_TILE_SIZE, width - left),
                std::min(CALS_TILE_SIZE, height - top), out + top * lineSpace + left, lineSpace);
            if (error != CE_None) return error;
        }
    }
    return CE_None;
}

// Piece by piece, each one for all the window's rows that it holds.
CPLErr CalsRasterBand::fillStored(int x0, int y0, int width, int height, GByte* out,
                                  GSpacing lineSpace) {
    StoredPage& page = dataset_->page();
    const int32_t pieceWidth = page.pieceWidth();
    const int32_t pieceHeight = page.pieceHeight();
    for (int top = y0; top < y0 + height;) {
        // The strip of rows ends at the piece's lower edge or the window's: with pieces 512 high,
        // row 700 gives (700 / 512 + 1) * 512 = 1024.
        const int bottom = std::min(y0 + height, (top / pieceHeight + 1) * pieceHeight);
        for (int left = x0; left < x0 + width;) {
            const int right = std::min(x0 + width, (left / pieceWidth + 1) * pieceWidth);
            // The pointer is not used beyond the next pieceAt call.
            const DecodedPiece* piece = page.pieceAt(left, top);
            if (piece == nullptr) return CE_Failure;
            for (int y = top; y < bottom; ++y) {
                const uint8_t* row = piece->pixels.data() +
                                     static_cast<std::size_t>(y % pieceHeight) * piece->stride;
                spreadBits(row, left % pieceWidth, right - left,
                           out + (y - y0) * lineSpace + (left - x0));
            }
            left = right;
        }
        top = bottom;
    }
    return CE_None;
}

// Each pixel of the upright window is fetched from the stored pixel that lands on it; the
// piece is looked up again only when the walk leaves it.
CPLErr CalsRasterBand::fillTurned(int x0, int y0, int width, int height, GByte* out,
                                  GSpacing lineSpace) {
    StoredPage& page = dataset_->page();
    const UprightMapping& mapping = dataset_->mapping();
    const int32_t pieceWidth = page.pieceWidth();
    const int32_t pieceHeight = page.pieceHeight();
    const DecodedPiece* piece = nullptr;
    int32_t left = 0, top = 0;  // the stored pixel at the piece's first row and column
    for (int row = 0; row < height; ++row) {
        int32_t x, y;
        // Starting each row from the mapping keeps the steps taken along the previous row from
        // carrying over.
        mapping.storedPoint(x0, y0 + row, &x, &y);
        GByte* outRow = out + row * lineSpace;
        for (int column = 0; column < width; ++column) {
            if (piece == nullptr || x < left || x >= left + pieceWidth || y < top ||
                y >= top + pieceHeight) {
                piece = page.pieceAt(x, y);
                if (piece == nullptr) return CE_Failure;
                left = x - x % pieceWidth;
                top = y - y % pieceHeight;
            }
            const int32_t localX = x - left;
            const uint8_t* pixels =
                piece->pixels.data() + static_cast<std::size_t>(y - top) * piece->stride;
            // For stored x 700 in a piece starting at 512, localX is 188: byte 23, shifted right
            // by 7 - 4 = 3, since the leftmost pixel is the high bit.
            outRow[column] = (pixels[localX >> 3] >> (7 - (localX & 7))) & 1;
            // After the last column this may step outside the page; the loop ends before that
            // point is looked up.
            x += mapping.storedStepX();
            y += mapping.storedStepY();
        }
    }
    return CE_None;
}

}  // namespace cals_gdal
