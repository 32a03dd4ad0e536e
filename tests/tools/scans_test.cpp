// Scans: gray and colour pages (JPEG, PNG, TIFF) become bi-level through the one threshold
// rule, at a fixed level or at the level the page's own gray levels call for. ImageMagick makes
// the scans from a bi-level page.
#include <calsfilter/calsfilter.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

class ScansTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programAvailable("convert")) GTEST_SKIP() << "ImageMagick is not installed";
        writeCorpusCrop("refcard-1.tif", 300, 500, 800, 600, folder.file("page.pbm"));
        page = readPixels(folder.file("page.pbm"));
    }
    // The page faded: ink at gray level `ink`, paper at `paper`, 8-bit gray, written as `name`.
    void fade(int ink, int paper, const std::string& name, const std::string& options = "") {
        const std::string command = "cd " + folder.path() + " && convert page.pbm -fill 'gray(" +
                                    std::to_string(ink) + ")' -opaque black -fill 'gray(" +
                                    std::to_string(paper) +
                                    ")' -opaque white -depth 8 -type Grayscale -density 300 "
                                    "-units PixelsPerInch -quality 100 " +
                                    options + " " + name + " 2>/dev/null";
        ASSERT_EQ(runShell(command), 0);
    }
    int64_t differencesAfter(const std::vector<std::string>& options, const std::string& name) {
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {name, "out.cal"});
        ToolRun run = runCalstool(arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return countDifferences(readPixels(folder.file("out.cal")), page);
    }
    ScratchFolder folder;
    Pixels page;
};

// A faded page whose ink is lighter than the default level: a fixed threshold loses the ink,
// the page's own level keeps it exactly.
TEST_F(ScansTest, AnAutomaticThresholdFindsTheInkOfAFadedPage) {
    const std::pair<const char*, const char*> scans[] = {{"faded.png", ""},
                                                         {"interlaced.png", "-interlace PNG"},
                                                         {"faded.tif", ""},
                                                         {"faded.pgm", ""}};
    for (const auto& [name, options] : scans) {
        SCOPED_TRACE(name);
        fade(150, 230, name, options);
        EXPECT_GT(differencesAfter({}, name), 1000);
        EXPECT_EQ(differencesAfter({"--threshold", "auto"}, name), 0);
        EXPECT_EQ(differencesAfter({"--threshold", "190"}, name), 0);
    }
}

// A JPEG scan keeps its resolution, and at its own level only the pixels that JPEG's loss
// moved across it differ (a few in a thousand).
TEST_F(ScansTest, AJpegScanBecomesABiLevelPage) {
    fade(60, 200, "scan.jpg");
    ToolRun info = runCalstool({"info", "--json", "scan.jpg"}, folder.path());
    EXPECT_NE(info.out.find("\"xResolution\": 300"), std::string::npos) << info.out;
    const int64_t limit = static_cast<int64_t>(page.width) * page.height / 200;
    EXPECT_LT(differencesAfter({"--threshold", "auto"}, "scan.jpg"), limit);
    EXPECT_LT(differencesAfter({}, "scan.jpg"), limit);
    EXPECT_EQ(readPixels(folder.file("out.cal")).resolution, 300);
}

TEST_F(ScansTest, ADamagedJpegIsRefusedWithItsReason) {
    fade(60, 200, "scan.jpg");
    std::string bytes = readWholeFile(folder.file("scan.jpg"));
    bytes.resize(bytes.size() / 3);
    writeWholeFile(folder.file("cut.jpg"), bytes);
    ToolRun run = runCalstool({"convert", "cut.jpg", "out.cal"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("JPEG"), std::string::npos) << run.err;
}

// A JPEG's EXIF Orientation (written by exiftool) gives the page its orientation: --upright
// turns it as ImageMagick's -auto-orient turns the same image, every one of the eight; and
// without --upright the CALS output records it.
TEST_F(ScansTest, AJpegsExifOrientationStandsUprightAsImageMagickTurnsIt) {
    if (!programAvailable("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    fade(60, 200, "scan.jpg", "-crop 300x200+0+0");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string tag = std::to_string(orientation);
        ASSERT_EQ(runShell("cd " + folder.path() +
                           " && cp scan.jpg turned.jpg && exiftool -q -overwrite_original "
                           "-Orientation=" +
                           tag + " -n turned.jpg && convert turned.jpg -auto-orient theirs.pgm"),
                  0);
        ASSERT_EQ(runCalstool({"convert", "theirs.pgm", "theirs.pbm"}, folder.path()).exitStatus,
                  0);
        ToolRun ours =
            runCalstool({"convert", "--upright", "turned.jpg", "ours.pbm"}, folder.path());
        ASSERT_EQ(ours.exitStatus, 0) << ours.err;
        const Pixels upright = readPixels(folder.file("ours.pbm"));
        EXPECT_EQ(countDifferences(upright, readPixels(folder.file("theirs.pbm"))), 0);
        ASSERT_EQ(runCalstool({"convert", "turned.jpg", "kept.cal"}, folder.path()).exitStatus, 0);
        int32_t view = 0;
        ASSERT_EQ(cals_view_perspective_of_tiff(orientation, &view), CALS_OK);
        EXPECT_EQ(readPixels(folder.file("kept.cal")).viewPerspective, view);
    }
}

}  // namespace
