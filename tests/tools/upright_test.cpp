// calstool convert --upright: the stored pixels of each of the eight CALS orientations turned
// into the upright page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"
#include "tools/orientations.h"

namespace {

// The upright page: 3 pixels wide, 2 high, different under every turn and mirror.
const std::vector<std::string> upright = {"110", "100"};

struct StoredCase {
    int viewPerspective;
    const char* rorient;  // pel path, line progression
    std::vector<std::string> stored;
};

// How each orientation stores that page: row 0 is the first pel path.
const std::vector<StoredCase> storedCases = {
    {0, "000,270", {"110", "100"}},     {1, "180,090", {"011", "001"}},
    {2, "000,090", {"100", "110"}},     {3, "180,270", {"001", "011"}},
    {4, "090,270", {"11", "01", "00"}}, {5, "090,090", {"00", "01", "11"}},
    {6, "none", {"110", "100"}},        {7, "270,090", {"11", "10", "00"}},
    {8, "270,270", {"00", "10", "11"}},
};

// The containers that record an orientation.
const std::vector<const char*> orientedExtensions = {".cal", ".ct2", ".tif"};

TEST(Orientations, EachViewPerspectiveNamesItsRorient) {
    for (const StoredCase& c : storedCases) EXPECT_EQ(rorientText(c.viewPerspective), c.rorient);
    EXPECT_EQ(rorientText(-1), "none");
    EXPECT_EQ(rorientText(9), "none");
}

class UprightTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
};

TEST_F(UprightTest, EachOrientationTurnsIntoTheUprightPage) {
    for (const char* extension : orientedExtensions) {
        for (const StoredCase& c : storedCases) {
            SCOPED_TRACE(std::string(extension) + " viewPerspective " +
                         std::to_string(c.viewPerspective) + " rorient " + c.rorient);
            writePlainPbm(folder.file("stored.pbm"), pixelsFromRows(c.stored));
            const std::string oriented = std::string("oriented") + extension;
            ToolRun made = runCalstool({"convert", "--orientation",
                                        std::to_string(c.viewPerspective), "stored.pbm", oriented},
                                       folder.path());
            if (c.viewPerspective == 6 && std::string(extension) != ".tif") {
                // CALS has no record for viewPerspective 6: refused before anything is read.
                EXPECT_EQ(made.exitStatus, 2);
                EXPECT_NE(made.err.find("cannot be recorded in a CALS header"), std::string::npos)
                    << made.err;
                continue;
            }
            ASSERT_EQ(made.exitStatus, 0) << made.err;
            ToolRun turned =
                runCalstool({"convert", "--upright", oriented, "upright.pbm"}, folder.path());
            ASSERT_EQ(turned.exitStatus, 0) << turned.err;
            EXPECT_EQ(readPixels(folder.file("upright.pbm")), pixelsFromRows(upright));
        }
    }
}

// ImageMagick's turns and mirrors of a real page region give the stored forms; the width and
// height are not whole bytes, so rows are turned across byte boundaries.
TEST_F(UprightTest, RealPageRegionAgainstImageMagickTurns) {
    if (!programAvailable("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    writeCorpusCrop("bzip2-1.tif", 311, 219, 613, 411, folder.file("page.pbm"));
    const Pixels page = readPixels(folder.file("page.pbm"));
    struct Turn {
        int viewPerspective;
        const char* storing;  // ImageMagick's operation from the upright page to the stored one
    };
    for (const char* extension : orientedExtensions) {
        for (const Turn& turn :
             {Turn{1, "-flop"}, Turn{2, "-flip"}, Turn{3, "-rotate 180"}, Turn{4, "-rotate 90"},
              Turn{5, "-transverse"}, Turn{7, "-transpose"}, Turn{8, "-rotate 270"}}) {
            SCOPED_TRACE(std::string(extension) + " viewPerspective " +
                         std::to_string(turn.viewPerspective));
            ASSERT_EQ(runShell("cd '" + folder.path() + "' && convert page.pbm " + turn.storing +
                               " stored.pbm"),
                      0);
            const std::string oriented = std::string("oriented") + extension;
            ASSERT_EQ(runCalstool({"convert", "--orientation", std::to_string(turn.viewPerspective),
                                   "stored.pbm", oriented},
                                  folder.path())
                          .exitStatus,
                      0);
            ToolRun turned =
                runCalstool({"convert", "--upright", oriented, "upright.pbm"}, folder.path());
            ASSERT_EQ(turned.exitStatus, 0) << turned.err;
            EXPECT_EQ(countDifferences(readPixels(folder.file("upright.pbm")), page), 0);
        }
    }
}

}  // namespace
