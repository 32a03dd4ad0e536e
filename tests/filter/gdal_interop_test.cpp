// CALS Type 1 files exchanged with GDAL, a second peer that reads and writes them: pages of the
// corpus and odd-sized pieces of them, with the resolution and the orientation each side reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "coding/bitmap.h"
#include "coding/codec_results.h"
#include "filter/entry_points.h"
#include "tests/filter/host_images.h"
#include "tests/platform/test_images.h"
#include "tests/support/temp_folder.h"

namespace {

using host_images::load;
using host_images::shellQuoted;
using platform_tests::OwnedBitmap;
using platform_tests::pixelAt;
using platform_tests::setPixel;

bool haveGdal() {
    return std::system(
               "command -v gdal_translate >/dev/null 2>&1 && "
               "command -v gdalinfo >/dev/null 2>&1") == 0;
}

// GDAL would otherwise leave .aux.xml files of its own beside the ones it reads.
bool runGdal(const std::string& program, const std::string& arguments) {
    return std::system((program + " --config GDAL_PAM_ENABLED NO " + arguments + " >/dev/null 2>&1")
                           .c_str()) == 0;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What gdalinfo prints about a file; empty when it cannot read it.
std::string gdalInfo(const test_support::TempFolder& folder, const std::string& path) {
    std::string report = folder.path("gdalinfo.txt");
    std::string command = "gdalinfo --config GDAL_PAM_ENABLED NO " + shellQuoted(path) + " > " +
                          shellQuoted(report) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return readText(report);
}

bool reports(const std::string& info, const std::string& line) {
    return info.find("  " + line + "\n") != std::string::npos;
}

// A binary PGM as gdal_translate writes it with -expand gray: one byte a pixel, 0 black.
bool readGrayPgm(const std::string& path, OwnedBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P5" || maximum != 255)
        return false;
    in.get();  // the one blank that ends the header
    if (bitmapAllocate(bitmap.get(), width, height) != 1) return false;
    std::string row(static_cast<std::size_t>(width), '\0');
    for (int32_t y = 0; y < height; ++y) {
        if (!in.read(&row[0], width)) return false;
        for (int32_t x = 0; x < width; ++x) {
            if (static_cast<uint8_t>(row[static_cast<std::size_t>(x)]) < 128)
                setPixel(*bitmap.get(), x, y);
        }
    }
    return true;
}

// A region of a corpus page as libtiff decodes it; a width of 0 takes the whole page.
struct Region {
    const char* page;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

void readRegion(const Region& region, OwnedBitmap& bitmap) {
    OwnedBitmap page;
    platform_tests::readTiffPage(platform_tests::corpusPath(region.page), page);
    const int32_t width = region.width == 0 ? page->width : region.width;
    const int32_t height = region.width == 0 ? page->height : region.height;
    ASSERT_EQ(bitmapAllocate(bitmap.get(), width, height), 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (pixelAt(*page, region.left + x, region.top + y)) setPixel(*bitmap.get(), x, y);
        }
    }
}

// GDAL's CALS Type 1 file of the region, with further gdal_translate options.
bool gdalWritesCals(const Region& region, const std::string& options, const std::string& path) {
    std::string window;
    if (region.width != 0) {
        window = " -srcwin " + std::to_string(region.left) + " " + std::to_string(region.top) +
                 " " + std::to_string(region.width) + " " + std::to_string(region.height);
    }
    return runGdal("gdal_translate", "-of CALS" + window + " " + options + " " +
                                         shellQuoted(platform_tests::corpusPath(region.page)) +
                                         " " + shellQuoted(path));
}

class GdalInterop : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveGdal()) GTEST_SKIP() << "GDAL's gdal_translate and gdalinfo are not installed";
    }
    test_support::TempFolder folder_;
};

struct OursCase {
    Region region;
    int32_t resolution;  // of the bitmap saved
    int32_t viewPerspective;
    int32_t densityRead;  // the resolution GDAL reports
    int32_t pixelPath;    // GDAL's names for rotation and direction; 0 when it names none
    int32_t lineProgression;
};

TEST_F(GdalInterop, ReadsPagesWeWroteWithTheirDensityAndOrientation) {
    const OursCase cases[] = {
        {{"tasn1-01.tif", 0, 0, 0, 0}, 300, 0, 300, 0, 0},
        {{"mime-02.tif", 0, 0, 0, 0}, 400, 4, 400, 90, 270},
        {{"bzip2-1.tif", 300, 208, 1001, 703}, 250, 7, 240, 270, 90},
        {{"dither.tif", 500, 500, 7, 61}, 0, 1, 200, 180, 90},
        {{"tasn1-01.tif", 0, 0, 40, 40}, 1200, 8, 1200, 270, 270},  // all white
    };
    for (const OursCase& c : cases) {
        SCOPED_TRACE(std::string(c.region.page) + " " + std::to_string(c.region.width));
        OwnedBitmap original;
        readRegion(c.region, original);
        original->resolution = c.resolution;
        original->viewPerspective = c.viewPerspective;
        std::string calsPath = folder_.path("ours.cal");
        ASSERT_EQ(host_images::save(calsPath, original.get()), resultSuccess);

        std::string info = gdalInfo(folder_, calsPath);
        EXPECT_TRUE(reports(info, "TIFFTAG_XRESOLUTION=" + std::to_string(c.densityRead))) << info;
        if (c.pixelPath == 0) {
            EXPECT_EQ(info.find("PIXEL_PATH"), std::string::npos) << info;
        } else {
            EXPECT_TRUE(reports(info, "PIXEL_PATH=" + std::to_string(c.pixelPath))) << info;
            EXPECT_TRUE(reports(info, "LINE_PROGRESSION=" + std::to_string(c.lineProgression)))
                << info;
        }

        std::string grayPath = folder_.path("gdal.pgm");
        ASSERT_TRUE(runGdal("gdal_translate", "-of PNM -expand gray " + shellQuoted(calsPath) +
                                                  " " + shellQuoted(grayPath)));
        OwnedBitmap read;
        ASSERT_TRUE(readGrayPgm(grayPath, read));
        EXPECT_EQ(platform_tests::compareBitmaps(*original, *read), "");
    }
}

struct TheirsCase {
    Region region;
    std::string options;  // passed on to gdal_translate
    int32_t resolution;   // of the bitmap we load
    int32_t viewPerspective;
};

TEST_F(GdalInterop, LoadsPagesGdalWrote) {
    const TheirsCase cases[] = {
        {{"tasn1-02.tif", 0, 0, 0, 0}, "", 300, 0},
        {{"refcard-1.tif", 0, 0, 0, 0}, "", 300, 0},
        {{"bzip2-1.tif", 300, 208, 1001, 703}, "-mo PIXEL_PATH=90 -mo LINE_PROGRESSION=90", 300, 5},
        {{"dither.tif", 500, 500, 7, 61},
         "-mo TIFFTAG_XRESOLUTION=250 -mo TIFFTAG_YRESOLUTION=250 -mo PIXEL_PATH=180 "
         "-mo LINE_PROGRESSION=270",
         250,
         3},
    };
    for (const TheirsCase& c : cases) {
        SCOPED_TRACE(std::string(c.region.page) + " " + std::to_string(c.region.width));
        OwnedBitmap page;
        readRegion(c.region, page);
        std::string calsPath = folder_.path("gdal.cal");
        ASSERT_TRUE(gdalWritesCals(c.region, c.options, calsPath));

        OwnedBitmap loaded;
        ASSERT_EQ(load(calsPath, loaded), resultSuccess);
        EXPECT_EQ(platform_tests::compareBitmaps(*page, *loaded), "");
        EXPECT_EQ(loaded->resolution, c.resolution);
        EXPECT_EQ(loaded->viewPerspective, c.viewPerspective);
    }
}

// GDAL leaves out the Group 4 data of a page without a black pixel: its file is the header
// alone, which GDAL reads back as white. The codec finds no rows in it; should a later GDAL
// write the rows, the page must load white.
TEST_F(GdalInterop, AWhitePageGdalWroteLoadsWhiteOrEndsEarly) {
    const Region corner = {"tasn1-01.tif", 0, 0, 40, 40};
    OwnedBitmap white;
    readRegion(corner, white);
    std::string calsPath = folder_.path("white.cal");
    ASSERT_TRUE(gdalWritesCals(corner, "", calsPath));

    OwnedBitmap loaded;
    ResultCode result = load(calsPath, loaded);
    if (result == resultSuccess) {
        EXPECT_EQ(platform_tests::compareBitmaps(*white, *loaded), "");
    } else {
        EXPECT_EQ(result, codecDataEndedEarly);
    }
}

}  // namespace
