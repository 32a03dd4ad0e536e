// What calstool's TIFF and PNG files hold, as libtiff and libpng read them: TIFF in one strip
// of Group 4 data, min-is-white, and 1-bit grayscale PNG, each with its resolution.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

// Opens the TIFF and PNG files that calstool writes with libtiff and libpng directly and checks
// their header fields. readTiffFields and readPngFields each return a plain struct whose opened
// flag stays false when the file cannot be read, so the tests assert that flag before they look at
// the rest. The fixture supplies one cropped page, and each test converts it at several
// resolutions, overwriting its output every round.
struct TiffFields {
    bool opened = false;
    // TIFFGetField takes its targets as untyped variable arguments and writes through them, so
    // each member must have exactly the type libtiff uses for its tag; a narrower one would be
    // overrun.
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, compression = 0, photometric = 0;
    uint16_t resolutionUnit = 0;
    float xResolution = 0, yResolution = 0;
    tstrip_t strips = 0;
};

TiffFields readTiffFields(const std::string& path) {
    TiffFields fields;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return fields;
    fields.opened = true;
    // A tag read without the default leaves the member at zero when it is absent, and the
    // comparison in the test then fails. The Defaulted calls fill in the TIFF default instead.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &fields.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &fields.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &fields.rowsPerStrip);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &fields.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &fields.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &fields.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &fields.photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &fields.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &fields.yResolution);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &fields.resolutionUnit);
    fields.strips = TIFFNumberOfStrips(tiff);
    TIFFClose(tiff);
    return fields;
}

// colourType and unit start at -1 because 0 is a real value for both: grayscale, and an unknown
// unit. A field that was not read cannot pass for one that was.
struct PngFields {
    bool opened = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    bool hasPhys = false;
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = -1;
};

// libpng reports a failure by a long jump; only plain data lives in this frame.
void readPngHeader(FILE* file, PngFields& fields) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null test comes first, as png_jmpbuf needs a valid struct. Any later libpng error
    // returns to this point, frees both structs and leaves. The two pointers do not change after
    // setjmp, so their values still hold after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Set only once png_read_info has returned, so a file with a broken header stays marked as not
    // opened.
    fields.opened = true;
    int interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(png, info, &fields.width, &fields.height, &fields.bitDepth, &fields.colourType,
                 &interlace, &compression, &filter);
    // The call gives 0 when the file has no pHYs chunk, and the numbers then keep their starting
    // values.
    fields.hasPhys = png_get_pHYs(png, info, &fields.xPerUnit, &fields.yPerUnit, &fields.unit) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
}

PngFields readPngFields(const std::string& path) {
    PngFields fields;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return fields;
    readPngHeader(file, fields);
    // libpng does not close the FILE it was given. readPngHeader handles the long jump itself and
    // returns normally, so this line is reached after a failure too.
    std::fclose(file);
    return fields;
}

class OutputFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A width and height that are not whole bytes or whole tiles.
        writeCorpusCrop("bzip2-1.tif", 311, 219, 613, 411, folder.file("page.pbm"));
    }
    ScratchFolder folder;
};

TEST_F(OutputFilesTest, TiffIsOneGroup4StripMinIsWhiteWithItsResolution) {
    for (const char* dpi : {"300", "200", "1200"}) {
        SCOPED_TRACE(dpi);
        ToolRun run = runCalstool({"convert", "--dpi", dpi, "page.pbm", "page.tif"}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        TiffFields tiff = readTiffFields(folder.file("page.tif"));
        ASSERT_TRUE(tiff.opened);
        EXPECT_EQ(tiff.width, 613u);
        EXPECT_EQ(tiff.height, 411u);
        EXPECT_EQ(tiff.bitsPerSample, 1);
        EXPECT_EQ(tiff.samplesPerPixel, 1);
        EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(tiff.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(tiff.strips, 1u);
        // Not an equality: a writer may leave RowsPerStrip out or set it large, and its default is
        // 2^32 - 1. Together with the strip count of 1 this shows that the strip covers all 411
        // rows.
        EXPECT_GE(tiff.rowsPerStrip, 411u);
        EXPECT_EQ(tiff.resolutionUnit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(tiff.xResolution, std::stof(dpi));
        EXPECT_FLOAT_EQ(tiff.yResolution, std::stof(dpi));
    }
}

// pHYs is in pixels per metre: 300 dpi is 11811.02, 1200 dpi 47244.09.
TEST_F(OutputFilesTest, PngIsOneBitGrayscaleWithItsResolutionInPhys) {
    struct Case {
        const char* dpi;
        png_uint_32 perMetre;
    };
    for (const Case& c : {Case{"300", 11811}, Case{"200", 7874}, Case{"1200", 47244}}) {
        SCOPED_TRACE(c.dpi);
        ToolRun run =
            runCalstool({"convert", "--dpi", c.dpi, "page.pbm", "page.png"}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        PngFields png = readPngFields(folder.file("page.png"));
        ASSERT_TRUE(png.opened);
        EXPECT_EQ(png.width, 613u);
        EXPECT_EQ(png.height, 411u);
        EXPECT_EQ(png.bitDepth, 1);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
        ASSERT_TRUE(png.hasPhys);
        EXPECT_EQ(png.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ(png.xPerUnit, c.perMetre);
        EXPECT_EQ(png.yPerUnit, c.perMetre);
        // Also guards the polarity: in a grayscale PNG 0 is black, while in a PBM file 1 is black,
        // so a writer that failed to invert would differ in every pixel.
        EXPECT_EQ(readPixels(folder.file("page.png")), readPixels(folder.file("page.pbm")));
    }
}

}  // namespace
