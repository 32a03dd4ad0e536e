// ImageMagick as a peer: a CALS Type 1 file that it writes reads as the pixels that it reads
// itself, and gray and colour files that it writes go through the threshold.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

// Exchanges files between calstool and ImageMagick's convert in both directions and compares the
// pixels each of them reads. Each test makes its input in the scratch folder, runs the two
// programs there in turn, and brings the results together through readPixels. Where convert is not
// installed, SetUp skips the test and its body does not run.
class ImageMagickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programAvailable("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // Returns the shell's exit status, which is that of convert once the cd has worked. Messages
    // on standard error are dropped, so a failing test shows only the status.
    int magick(const std::string& arguments) {
        return runShell("cd '" + folder.path() + "' && convert " + arguments + " 2>/dev/null");
    }
    ScratchFolder folder;
};

TEST_F(ImageMagickTest, ItsCalsType1FileReadsAsItReadsIt) {
    // 1001 is 125 * 8 + 1, so the last byte of each packed row holds a single pixel and a mistake
    // in row padding shows.
    writeCorpusCrop("bzip2-1.tif", 300, 208, 1001, 703, folder.file("page.pbm"));
    ASSERT_EQ(magick("page.pbm page.cal"), 0);
    ASSERT_EQ(magick("page.cal magick.pbm"), 0);
    ToolRun run = runCalstool({"convert", "page.cal", "ours.pbm"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Pixels ours = readPixels(folder.file("ours.pbm"));
    EXPECT_EQ(ours.width, 1001);
    EXPECT_EQ(countDifferences(ours, readPixels(folder.file("magick.pbm"))), 0);
    // Comparing with the source as well catches an error that both readers might share.
    EXPECT_EQ(countDifferences(ours, readPixels(folder.file("page.pbm"))), 0);
}

TEST_F(ImageMagickTest, ItReadsOurTiffAndPngAsWeWroteThem) {
    writeCorpusCrop("bzip2-1.tif", 300, 208, 613, 411, folder.file("page.pbm"));
    for (const char* file : {"page.tif", "page.png", "page.cal"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(runCalstool({"convert", "page.pbm", file}, folder.path()).exitStatus, 0);
        ASSERT_EQ(magick(std::string(file) + " magick.pbm"), 0);
        EXPECT_EQ(countDifferences(readPixels(folder.file("magick.pbm")),
                                   readPixels(folder.file("page.pbm"))),
                  0);
    }
}

TEST_F(ImageMagickTest, GrayAndColourInputGoThroughTheThreshold) {
    // Two rows, so that a reader that keeps one row for all of them is caught.
    writeWholeFile(folder.file("gray.pgm"), "P2\n5 2\n255\n0 99 100 200 255\n255 200 100 99 0\n");
    for (const char* made : {"gray.png", "gray.tif", "rgb.png", "rgb.tif", "alpha.png"}) {
        SCOPED_TRACE(made);
        // The name up to the dot picks the options: "rgb.tif" gives "rgb" and so -type TrueColor.
        std::string kind = std::string(made).substr(0, std::string(made).find('.'));
        std::string options = kind == "rgb"     ? "-type TrueColor"
                              : kind == "alpha" ? "-alpha set -type TrueColorAlpha"
                                                : "-type Grayscale";
        ASSERT_EQ(magick("gray.pgm " + options + " " + made), 0);
        ToolRun run =
            runCalstool({"convert", "--threshold", "100", made, "out.pbm"}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Values below the threshold turn black, written 1, and the threshold itself stays white.
        // With 100, the row 0 99 100 200 255 becomes 11000, and its mirror image becomes 00011.
        EXPECT_EQ(readPixels(folder.file("out.pbm")), pixelsFromRows({"11000", "00011"}));
    }
}

}  // namespace
