// The one band of a CALS dataset: Byte values 1 for black and 0 for white (NBITS=1), with a
// white and black colour table; each block is filled from the decoded pieces it covers.
#pragma once

#include <gdal_pam.h>

namespace cals_gdal {

class CalsDataset;

class CalsRasterBand final : public GDALPamRasterBand {
  public:
    CalsRasterBand(CalsDataset* dataset, int blockWidth, int blockHeight);

    CPLErr IReadBlock(int blockX, int blockY, void* image) override;
    GDALColorInterp GetColorInterpretation() override { return GCI_PaletteIndex; }
    GDALColorTable* GetColorTable() override { return &colours_; }

  private:
    CPLErr fillStoredBlock(int x0, int y0, int width, int height, GByte* out);
    CPLErr fillTurnedBlock(int x0, int y0, int width, int height, GByte* out);

    CalsDataset* dataset_;
    GDALColorTable colours_;
};

}  // namespace cals_gdal
