/*
 * Makes the bi-level test pages, turns them into file bytes with the calsfilter library, places
 * those in GDAL's memory file system and opens and reads them through the driver. A test normally
 * goes from patternPage through savedBytes and memoryFile to openWithDriver and readBand.
 * registerDrivers must have run before a file is opened. Files in /vsimem/ are shared by the whole
 * process, so each test unlinks what it made.
 */
#include "tests/gdal/gdal_test_support.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>

extern "C" void GDALRegister_CALSF();

namespace gdal_test {

// Rows are rounded up to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes.
Page::Page(int32_t width_, int32_t height_)
    : width(width_),
      height(height_),
      stride((width_ + 31) / 32 * 4),
      pixels(static_cast<std::size_t>(stride) * height_, 0) {}

cals_image Page::image(int32_t dpi, int32_t viewPerspective) const {
    cals_image image{};
    image.width = width;
    image.height = height;
    image.stride = stride;
    // The view borrows the page's pixels, so the Page must outlive it.
    image.pixels = const_cast<uint8_t*>(pixels.data());
    image.x_dpi = image.y_dpi = dpi;
    image.view_perspective = viewPerspective;
    return image;
}

Page patternPage(int32_t width, int32_t height) {
    Page page(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool stroke = (x + 2 * y) % 97 == 0 || (3 * x + y) % 211 < 2;
            const bool dot = x % 16 == 5 && y % 24 == 7;
            const bool block = x < 40 && y < 20;
            if (stroke || dot || block) page.setBlack(x, y);
        }
    }
    return page;
}

std::vector<uint8_t> savedBytes(const cals_image& image, int32_t format) {
    void* data = nullptr;
    std::size_t size = 0;
    const int result = cals_save_memory(&image, format, nullptr, &data, &size);
    EXPECT_EQ(result, CALS_OK) << cals_strerror(result);
    if (result != CALS_OK) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // The library allocated the buffer, so it is released by the library's own function once
    // copied.
    cals_free(data);
    return bytes;
}

std::string memoryFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = "/vsimem/" + name;
    VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    EXPECT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
    VSIFCloseL(file);
    return path;
}

std::vector<uint8_t> memoryFileBytes(const std::string& path) {
    vsi_l_offset size = 0;
    // FALSE leaves the buffer with the memory file, hence the copy below.
    const GByte* data = VSIGetMemFileBuffer(path.c_str(), &size, FALSE);
    if (data == nullptr) return {};
    return std::vector<uint8_t>(data, data + size);
}

Dataset openWithDriver(const std::string& path, const std::vector<std::string>& options) {
    const char* const drivers[] = {"CALSF", nullptr};
    CPLStringList openOptions;
    for (const std::string& option : options) openOptions.AddString(option.c_str());
    return Dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER, drivers, openOptions.List(), nullptr));
}

std::vector<uint8_t> readBand(GDALDataset* dataset, int x, int y, int width, int height) {
    std::vector<uint8_t> values(static_cast<std::size_t>(width) * height, 0xEE);
    const CPLErr error = dataset->GetRasterBand(1)->RasterIO(
        GF_Read, x, y, width, height, values.data(), width, height, GDT_Byte, 0, 0, nullptr);
    if (error != CE_None) return {};
    return values;
}

void registerDrivers() {
    static const bool registered = [] {
        GDALAllRegister();
        GDALRegister_CALSF();
        // Keeps GDAL from writing .aux.xml files beside the test files.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        return true;
    }();
    (void)registered;
}

}  // namespace gdal_test
