// calstool convert between every pair of formats, with the pixels and the resolution kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

// PBM has no field for a resolution, so keepsResolution is false for it, and a pair with PBM on
// either side is checked for its pixels alone.
struct FormatCase {
    const char* name;       // --to
    const char* extension;  // recognised from the output name
    bool keepsResolution;
};

const std::vector<FormatCase> formats = {
    {"pbm", ".pbm", false},  {"png", ".png", true},   {"tiff", ".tif", true},
    {"cals1", ".cal", true}, {"cals2", ".ct2", true}, {"g4tile", ".g4", true},
};

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class ConvertTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
};

// A text page region of 1000 x 700 pixels: 2 x 2 tiles of 512, a width in whole bytes.
TEST_F(ConvertTest, EveryPairOfFormatsKeepsThePixels) {
    writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
    const Pixels page = readPixels(folder.file("page.pbm"));
    ASSERT_EQ(page.width, 1000);
    for (const FormatCase& from : formats) {
        const std::string source = std::string("source") + from.extension;
        // Each source is made straight from the PBM page, so a failing pair points at that source
        // or its target and not at a longer chain of conversions.
        ToolRun made = runCalstool({"convert", "--dpi", "300", "page.pbm", source}, folder.path());
        ASSERT_EQ(made.exitStatus, 0) << from.name << ": " << made.err;
        for (const FormatCase& to : formats) {
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            // The name carries both formats, as in from-cals1.tif, so the 36 results do not
            // overwrite each other.
            const std::string target = std::string("from-") + from.name + to.extension;
            ToolRun run = runCalstool({"convert", source, target}, folder.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            Pixels converted = readPixels(folder.file(target));
            EXPECT_EQ(countDifferences(converted, page), 0);
            if (from.keepsResolution && to.keepsResolution) {
                EXPECT_EQ(converted.resolution, 300);
            }
        }
    }
}

TEST_F(ConvertTest, CalsToCalsKeepsTheDescriptiveRecords) {
    writeCorpusCrop("bzip2-1.tif", 300, 208, 600, 400, folder.file("page.pbm"));
    ASSERT_EQ(
        runCalstool({"convert", "--dpi", "300", "page.pbm", "page.cal"}, folder.path()).exitStatus,
        0);
    std::string header = readWholeFile(folder.file("page.cal"));
    const std::string figid = "figid: SHEET-42";
    // The fourth record starts at byte 3 * 128 = 384. The new text overwrites its first 15
    // characters.
    header.replace(3 * 128, figid.size(), figid);
    // Spaces fill the other 128 - 15 = 113 characters. Both replacements keep the length, so the
    // later records and the image data stay at their offsets.
    header.replace(3 * 128 + figid.size(), 128 - figid.size(), 128 - figid.size(), ' ');
    writeWholeFile(folder.file("named.cal"), header);
    for (const char* target : {"named.ct2", "named-again.cal"}) {
        ToolRun run = runCalstool({"convert", "named.cal", target}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readWholeFile(folder.file(target)).substr(3 * 128, figid.size()), figid)
            << target;
    }
}

TEST_F(ConvertTest, ToOverridesTheExtensionAndDpiIsRecorded) {
    writePlainPbm(folder.file("small.pbm"), pixelsFromRows({"10110", "01001"}));
    // The extension .out names no format, so --to alone has to decide; --dpi=400 also tries the
    // spelling with an equals sign.
    ToolRun run = runCalstool({"convert", "--to", "png", "--dpi=400", "small.pbm", "small.out"},
                              folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // A PNG file starts with the byte 0x89 and then the letters PNG, hence the three characters
    // from position 1.
    EXPECT_EQ(readWholeFile(folder.file("small.out")).substr(1, 3), "PNG");
    Pixels converted = readPixels(folder.file("small.out"));
    EXPECT_EQ(converted, pixelsFromRows({"10110", "01001"}));
    EXPECT_EQ(converted.resolution, 400);
}

// Gray input: a pixel darker than the threshold becomes black.
TEST_F(ConvertTest, ThresholdDecidesGrayPixels) {
    writeWholeFile(folder.file("gray.pgm"), "P2\n5 1\n255\n0 99 100 200 255\n");
    struct Case {
        const char* threshold;
        const char* expected;
    };
    // With 100, the sample 99 turns black and 100 stays white, so the comparison is strict. 0
    // blackens nothing and 256 blackens even 255. Without the option 100 is black and 200 white,
    // which puts the default above 100 and no higher than 200.
    for (const Case& c :
         {Case{nullptr, "11100"}, Case{"100", "11000"}, Case{"0", "00000"}, Case{"256", "11111"}}) {
        std::vector<std::string> arguments = {"convert", "gray.pgm", "gray.pbm"};
        // The option goes in behind the command word and ahead of the two file names; with no
        // threshold the arguments stay as they are.
        if (c.threshold != nullptr)
            arguments.insert(arguments.begin() + 1, {"--threshold", c.threshold});
        ToolRun run = runCalstool(arguments, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readPixels(folder.file("gray.pbm")), pixelsFromRows({c.expected}))
            << "threshold " << (c.threshold ? c.threshold : "default");
    }
}

}  // namespace
