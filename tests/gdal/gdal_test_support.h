// What the in-process tests of the GDAL driver share: test pages made in memory, files in
// /vsimem/, and opening them with the driver.
#pragma once

#include <gdal_priv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"

namespace gdal_test {

// A bi-level page owned by the test: 1 = black, most significant bit first.
struct Page {
    Page(int32_t width, int32_t height);
    bool black(int32_t x, int32_t y) const {
        return (pixels[y * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    void setBlack(int32_t x, int32_t y) { pixels[y * stride + x / 8] |= 0x80 >> (x % 8); }
    // A view for cals_save_*: the page with its resolution and orientation.
    cals_image image(int32_t dpi = 300, int32_t viewPerspective = 0) const;

    int32_t width, height, stride;
    std::vector<uint8_t> pixels;
};

// A page with no symmetry: diagonal strokes, a grid of dots and a solid block at the top left,
// so that a wrong turn, shift or tile order shows.
Page patternPage(int32_t width, int32_t height);

// The bytes of `page` saved as `format`; fails the test on a refusal.
std::vector<uint8_t> savedBytes(const cals_image& image, int32_t format);

// Puts `bytes` at /vsimem/<name> and returns that path.
std::string memoryFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> memoryFileBytes(const std::string& path);

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Opens `path` with the CALSF driver alone and the open options given ("UPRIGHT=YES").
Dataset openWithDriver(const std::string& path, const std::vector<std::string>& options = {});

// Band 1 of `dataset`, or a window of it, one byte per pixel.
std::vector<uint8_t> readBand(GDALDataset* dataset, int x, int y, int width, int height);

// Registers GDAL's drivers and CALSF once for the test program.
void registerDrivers();

}  // namespace gdal_test
