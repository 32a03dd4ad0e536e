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
    nBlockXSize = blockWidth;
    nBlockYSize = blockHeight;
    const GDALColorEntry white = {255, 255, 255, 255};
    const GDALColorEntry black = {0, 0, 0, 255};
    colours_.SetColorEntry(0, &white);
    colours_.SetColorEntry(1, &black);
    GDALRasterBand::SetMetadataItem("NBITS", "1", "IMAGE_STRUCTURE");
}

CPLErr CalsRasterBand::IReadBlock(int blockX, int blockY, void* image) {
    const int x0 = blockX * nBlockXSize;
    const int y0 = blockY * nBlockYSize;
    const int width = std::min(nBlockXSize, nRasterXSize - x0);
    const int height = std::min(nBlockYSize, nRasterYSize - y0);
    GByte* out = static_cast<GByte*>(image);
    // The part of an edge block beyond the image is white.
    std::memset(out, 0, static_cast<std::size_t>(nBlockXSize) * nBlockYSize);
    if (dataset_->mapping().isIdentity()) return fillStoredBlock(x0, y0, width, height, out);
    return fillTurnedBlock(x0, y0, width, height, out);
}

// Blocks never cross a piece: a block is one tile, or rows of the one page of Type 1.
CPLErr CalsRasterBand::fillStoredBlock(int x0, int y0, int width, int height, GByte* out) {
    StoredPage& page = dataset_->page();
    for (int row = 0; row < height; ++row) {
        const int y = y0 + row;
        const DecodedPiece* piece = page.pieceAt(x0, y);
        if (piece == nullptr) return CE_Failure;
        const uint8_t* pixels = piece->pixels.data() + (y % page.pieceHeight()) * piece->stride;
        spreadBits(pixels, x0 % page.pieceWidth(), width,
                   out + static_cast<std::size_t>(row) * nBlockXSize);
    }
    return CE_None;
}

// Each pixel of the upright block is fetched from the stored pixel that lands on it; the
// piece is looked up again only when the walk leaves it.
CPLErr CalsRasterBand::fillTurnedBlock(int x0, int y0, int width, int height, GByte* out) {
    StoredPage& page = dataset_->page();
    const UprightMapping& mapping = dataset_->mapping();
    const int32_t pieceWidth = page.pieceWidth();
    const int32_t pieceHeight = page.pieceHeight();
    const DecodedPiece* piece = nullptr;
    int32_t left = 0, top = 0;  // the stored pixel at the piece's first row and column
    for (int row = 0; row < height; ++row) {
        int32_t x, y;
        mapping.storedPoint(x0, y0 + row, &x, &y);
        GByte* outRow = out + static_cast<std::size_t>(row) * nBlockXSize;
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
            outRow[column] = (pixels[localX >> 3] >> (7 - (localX & 7))) & 1;
            x += mapping.storedStepX();
            y += mapping.storedStepY();
        }
    }
    return CE_None;
}

}  // namespace cals_gdal
