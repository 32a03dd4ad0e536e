// The one band of a CALS dataset: Byte values 1 for black and 0 for white (NBITS=1), with a
// white and black colour table; each block is filled from the decoded pieces it covers. A read
// at full resolution goes straight from the pieces into the caller's buffer, so that copying a
// page (gdal_translate) keeps no second, byte-per-pixel copy of it in GDAL's block cache.
#pragma once

#include <gdal_pam.h>

namespace cals_gdal {

class CalsDataset;

class CalsRasterBand final : public GDALPamRasterBand {
  public:
    CalsRasterBand(CalsDataset* dataset, int blockWidth, int blockHeight);

    CPLErr IReadBlock(int blockX, int blockY, void* image) override;
    CPLErr IRasterIO(GDALRWFlag direction, int x, int y, int width, int height, void* buffer,
                     int bufferWidth, int bufferHeight, GDALDataType bufferType,
                     GSpacing pixelSpace, GSpacing lineSpace, GDALRasterIOExtraArg* extra) override;
    GDALColorInterp GetColorInterpretation() override { return GCI_PaletteIndex; }
    GDALColorTable* GetColorTable() override { return &colours_; }

  private:
    // Fills `width` x `height` pixels of the band from (x0, y0) into `out`, rows `lineSpace`
    // bytes apart.
    CPLErr fillWindow(int x0, int y0, int width, int height, GByte* out, GSpacing lineSpace);
    CPLErr fillStored(int x0, int y0, int width, int height, GByte* out, GSpacing lineSpace);
    CPLErr fillTurned(int x0, int y0, int width, int height, GByte* out, GSpacing lineSpace);

    CalsDataset* dataset_;
    GDALColorTable colours_;
};

}  // namespace cals_gdal
