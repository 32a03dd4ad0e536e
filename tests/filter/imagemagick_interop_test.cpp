// CALS Type 1 files exchanged with ImageMagick, a peer that reads and writes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "filter/entry_points.h"
#include "tests/filter/host_images.h"

namespace {

using host_images::load;
using host_images::OwnedBitmap;
using host_images::shellQuoted;

bool haveConvert() {
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// The arguments go through the shell, so callers must quote paths themselves. True means that
// convert exited with status 0; its messages are discarded.
bool runConvert(const std::string& arguments) {
    return std::system(("convert " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class ImageMagickInterop : public testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without convert reports
        // no failure.
        if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    host_images::TempFolder folder_;
};

TEST_F(ImageMagickInterop, LoadsFilesImageMagickWrote) {
    // A drawn pattern, and a piece of a real page of text.
    OwnedBitmap pattern(1203, 877);
    host_images::drawPattern(*pattern.get(), 11);
    ASSERT_TRUE(host_images::writePbm(folder_.path("pattern.pbm"), *pattern));
    std::string page = std::string(CALS_TEST_DATA_DIR) + "/tasn1-01.tif";
    ASSERT_TRUE(runConvert(shellQuoted(page) + " -crop 1300x1000+600+700 +repage " +
                           shellQuoted(folder_.path("text.pbm"))));

    // The names are std::string so that the + below can append an extension to them.
    for (const std::string name : {"pattern", "text"}) {
        OwnedBitmap source;
        // The expected image is read back from the same PBM that convert is given, so both pages
        // are handled alike, whether drawn or cropped.
        ASSERT_TRUE(host_images::readPbm(folder_.path(name + ".pbm"), source));
        std::string calsPath = folder_.path(name + ".cal");
        ASSERT_TRUE(
            runConvert(shellQuoted(folder_.path(name + ".pbm")) + " " + shellQuoted(calsPath)));
        OwnedBitmap loaded;
        ASSERT_EQ(load(calsPath, loaded), resultSuccess) << name;
        EXPECT_EQ(host_images::compareBitmaps(*source, *loaded), "") << name;
    }
}

TEST_F(ImageMagickInterop, ImageMagickReadsFilesWeWrote) {
    OwnedBitmap original(1203, 877);
    host_images::drawPattern(*original.get(), 12);
    original->resolution = 300;
    std::string calsPath = folder_.path("ours.cal");
    ASSERT_EQ(host_images::save(calsPath, original.get()), resultSuccess);

    std::string pbmPath = folder_.path("ours.pbm");
    // convert picks the formats from the extensions, .cal in and .pbm out.
    ASSERT_TRUE(runConvert(shellQuoted(calsPath) + " " + shellQuoted(pbmPath)));
    OwnedBitmap read;
    ASSERT_TRUE(host_images::readPbm(pbmPath, read));
    // This compares size and pixels only; the resolution of 300 set above is not checked here.
    EXPECT_EQ(host_images::compareBitmaps(*original, *read), "");
}

}  // namespace
