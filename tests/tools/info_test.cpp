// calstool info, in words and as JSON, on files of the filter's three formats.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

class InfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 1000 x 700 pixels at 300 dpi; the Type 1 file records viewPerspective 3.
        writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
        for (const char* file : {"page.cal", "page.ct2", "page.g4"}) {
            std::vector<std::string> arguments = {"convert", "--dpi", "300", "page.pbm", file};
            if (std::string(file) == "page.cal")
                arguments.insert(arguments.begin() + 1, {"--orientation", "3"});
            ASSERT_EQ(runCalstool(arguments, folder.path()).exitStatus, 0) << file;
        }
    }
    ScratchFolder folder;
};

// imageBytes: rows padded to 4 bytes, ((1000 + 31) / 32) * 4 * 700.
TEST_F(InfoTest, JsonGivesWhatFltInfoReportsForEachFormat) {
    ToolRun run = runCalstool({"info", "--json", "page.cal", "page.ct2", "page.g4"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string common =
        "\"width\": 1000, \"height\": 700, \"xResolution\": 300, "
        "\"yResolution\": 300, ";
    const std::string end = ", \"bitsPerPixel\": 1, \"imageBytes\": 89600, \"pages\": 1}\n";
    EXPECT_EQ(run.out,
              "{\"file\": \"page.cal\", \"type\": \"cals1\", \"format\": 50, \"name\": \"CALS "
              "Raster\", " +
                  common + "\"viewPerspective\": 3" + end +
                  "{\"file\": \"page.ct2\", \"type\": \"cals2\", \"format\": 130, \"name\": "
                  "\"CCITT G4,Tiled\", " +
                  common + "\"viewPerspective\": 0" + end +
                  "{\"file\": \"page.g4\", \"type\": \"g4tile\", \"format\": 129, \"name\": "
                  "\"CCITT G4\", " +
                  common + "\"viewPerspective\": 0" + end);
}

TEST_F(InfoTest, WordsNameTheOrientationAndUnknownFilesFail) {
    writeWholeFile(folder.file("empty.ct2"), "");
    writeWholeFile(folder.file("notes.txt"), "some words, no image\n");
    ToolRun run =
        runCalstool({"info", "page.cal", "notes.txt", "missing.g4", "empty.ct2"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("page.cal\n  format           50 (CALS Raster)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("viewPerspective  3: rorient 180,270, pel path right to left, lines "
                           "bottom to top"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("calstool: notes.txt: unknown format"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("calstool: missing.g4: cannot open the file: No such file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("calstool: empty.ct2: the file is empty"), std::string::npos) << run.err;

    ToolRun json = runCalstool({"info", "--json", "notes.txt"}, folder.path());
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(json.out.rfind("{\"file\": \"notes.txt\", \"error\": \"unknown format", 0), 0u)
        << json.out;
}

// The ODA document of a Type 2 file, stored without its 2048-byte text header.
TEST_F(InfoTest, TheOdaDocumentAloneIsType2AndLoads) {
    writeWholeFile(folder.file("alone.oda"), readWholeFile(folder.file("page.ct2")).substr(2048));
    ToolRun info = runCalstool({"info", "--json", "alone.oda"}, folder.path());
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("\"format\": 130, \"name\": \"CCITT G4,Tiled\", \"width\": 1000, "
                            "\"height\": 700"),
              std::string::npos)
        << info.out;
    ToolRun run = runCalstool({"convert", "alone.oda", "alone.pbm"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(
        countDifferences(readPixels(folder.file("alone.pbm")), readPixels(folder.file("page.pbm"))),
        0);
}

}  // namespace
