// GDAL as a second peer: a CALS Type 1 file that it writes converts to the pixels that it reads
// itself, and it reads our CALS, TIFF and PNG files as we wrote them.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

class GdalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programAvailable("gdal_translate"))
            GTEST_SKIP() << "GDAL's gdal_translate is not installed";
    }
    // GDAL would otherwise leave .aux.xml files beside the files it reads.
    int translate(const std::string& arguments) {
        return runShell("cd '" + folder.path() + "' && gdal_translate -q --config " +
                        "GDAL_PAM_ENABLED NO " + arguments + " >/dev/null 2>&1");
    }
    ScratchFolder folder;
};

const char* const corpusPage = CALS_TEST_DATA_DIR "/bzip2-1.tif";

TEST_F(GdalTest, ItsCalsType1FileConvertsAsItReadsIt) {
    writeCorpusCrop("bzip2-1.tif", 300, 208, 1001, 703, folder.file("page.pbm"));
    ASSERT_EQ(
        translate("-of CALS -srcwin 300 208 1001 703 '" + std::string(corpusPage) + "' gdal.cal"),
        0);
    // GDAL's own reading, as 8-bit gray.
    ASSERT_EQ(translate("-of PNG -expand gray gdal.cal gdal.png"), 0);
    ToolRun run = runCalstool({"convert", "gdal.cal", "ours.pbm"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Pixels ours = readPixels(folder.file("ours.pbm"));
    EXPECT_EQ(ours.width, 1001);
    EXPECT_EQ(countDifferences(ours, readPixels(folder.file("gdal.png"))), 0);
    EXPECT_EQ(countDifferences(ours, readPixels(folder.file("page.pbm"))), 0);
}

TEST_F(GdalTest, ItReadsOurCalsTiffAndPngAsWeWroteThem) {
    writeCorpusCrop("bzip2-1.tif", 300, 208, 613, 411, folder.file("page.pbm"));
    // GDAL sees our CALS and TIFF pages as two-colour palettes and our PNG as gray values
    // 0 and 1; each becomes 8-bit gray.
    const struct {
        const char* file;
        const char* toGray;
    } cases[] = {
        {"page.cal", "-expand gray"},
        {"page.tif", "-expand gray"},
        {"page.png", "-scale 0 1 0 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(runCalstool({"convert", "page.pbm", c.file}, folder.path()).exitStatus, 0);
        ASSERT_EQ(translate("-of PNG " + std::string(c.toGray) + " " + c.file + " gdal.png"), 0);
        EXPECT_EQ(countDifferences(readPixels(folder.file("gdal.png")),
                                   readPixels(folder.file("page.pbm"))),
                  0);
    }
}

}  // namespace
