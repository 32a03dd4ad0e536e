// calstool info, in words and as JSON, on files of the filter's three formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

// Checks what calstool info prints, in words and as JSON, and which exit status it gives. SetUp
// converts one cropped page to page.cal, page.ct2 and page.g4, and the tests describe these,
// derive damaged or renamed files from them, or convert the page further. Descriptions and JSON
// error objects are looked for on standard output and plain error lines on standard error, so the
// two streams are checked apart.
class InfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 1000 x 700 pixels at 300 dpi; the Type 1 file records viewPerspective 3.
        writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
        for (const char* file : {"page.cal", "page.ct2", "page.g4"}) {
            std::vector<std::string> arguments = {"convert", "--dpi", "300", "page.pbm", file};
            // Inserting at begin() + 1 puts the option right after "convert" and ahead of the file
            // names. The vector is built anew for each file, so the other two keep viewPerspective
            // 0.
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
    const std::string end = ", \"bitsPerPixel\": 1, \"imageBytes\": 89600, \"pages\": 1";
    // The exports add how the code is held and every CALS record; a PBM states no
    // classification, so none is invented.
    auto records = [](const char* rtype, const char* rorient) {
        return std::string(
                   ", \"records\": {\"srcdocid\": \"NONE\", \"dstdocid\": \"NONE\", "
                   "\"txtfilid\": \"NONE\", \"figid\": \"NONE\", \"srcgph\": \"NONE\", "
                   "\"doccls\": \"NONE\", \"rtype\": \"") +
               rtype + "\", \"rorient\": \"" + rorient +
               "\", \"rpelcnt\": \"001000,000700\", \"rdensty\": \"0300\", \"notes\": \"NONE\"}}\n";
    };
    EXPECT_EQ(run.out,
              "{\"file\": \"page.cal\", \"type\": \"cals1\", \"format\": 50, \"name\": \"CALS "
              "Raster\", " +
                  common + "\"viewPerspective\": 3" + end + ", \"coding\": \"stream\"" +
                  records("1", "180,270") +
                  "{\"file\": \"page.ct2\", \"type\": \"cals2\", \"format\": 130, \"name\": "
                  "\"CCITT G4,Tiled\", " +
                  common + "\"viewPerspective\": 0" + end + ", \"coding\": \"tiles\"" +
                  records("2", "000,270") +
                  "{\"file\": \"page.g4\", \"type\": \"g4tile\", \"format\": 129, \"name\": "
                  "\"CCITT G4\", " +
                  common + "\"viewPerspective\": 0" + end +
                  ", \"coding\": \"tiles\", \"records\": {}}\n");
}

TEST_F(InfoTest, WordsNameTheOrientationAndUnknownFilesFail) {
    writeWholeFile(folder.file("empty.ct2"), "");
    writeWholeFile(folder.file("notes.txt"), "some words, no image\n");
    // The good file comes first and three bad ones follow. Each failure has to be reported by
    // name, which shows that info carries on after an error and still ends with status 1.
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
    // rfind with position 0 can match only at the very start, so this tests a prefix: the error
    // object must open the output.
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
    // Loading is tested beyond the description: the pixels decoded without the text header must
    // equal those of the source page.
    EXPECT_EQ(
        countDifferences(readPixels(folder.file("alone.pbm")), readPixels(folder.file("page.pbm"))),
        0);
}

// info describes every format that convert reads, not only the filter's.
TEST_F(InfoTest, DescribesTiffPngAndPbmAsConvertReadsThem) {
    for (const char* file : {"page.tif", "page.png"}) {
        ASSERT_EQ(
            runCalstool({"convert", "--dpi", "300", "page.pbm", file}, folder.path()).exitStatus,
            0);
    }
    ToolRun run =
        runCalstool({"info", "--json", "page.tif", "page.png", "page.pbm"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string size = "\"width\": 1000, \"height\": 700, ";
    // Each expected text stops after yResolution, so later keys are left open. Format 0 stands for
    // kinds outside the filter's three, and page.pbm shows resolution 0 because it records none.
    for (const std::string& expected :
         {"{\"file\": \"page.tif\", \"type\": \"tiff\", \"format\": 0, \"name\": \"TIFF\", " +
              size + "\"xResolution\": 300, \"yResolution\": 300",
          "{\"file\": \"page.png\", \"type\": \"png\", \"format\": 0, \"name\": \"PNG\", " + size +
              "\"xResolution\": 300, \"yResolution\": 300",
          "{\"file\": \"page.pbm\", \"type\": \"pbm\", \"format\": 0, \"name\": \"Netpbm\", " +
              size + "\"xResolution\": 0, \"yResolution\": 0"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    }
    ToolRun words = runCalstool({"info", "page.tif"}, folder.path());
    // In words, a format without a filter number is shown by its type, "tiff (TIFF)", where a CALS
    // file shows "50 (CALS Raster)".
    EXPECT_NE(words.out.find("  format           tiff (TIFF)\n  width            1000 pixels"),
              std::string::npos)
        << words.out;
}

// A header whose size is unreadable describes no image: an error, never "width -1".
TEST_F(InfoTest, AnImpossibleSizeIsAnError) {
    std::string bytes = readWholeFile(folder.file("page.cal"));
    std::size_t at = bytes.find("rpelcnt: ");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 9, 13, "00abcd,0000xy");
    writeWholeFile(folder.file("impossible.cal"), bytes);
    ToolRun run = runCalstool({"info", "impossible.cal"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out.find("-1"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("impossible.cal: the CALS header is damaged"), std::string::npos)
        << run.err;
    // A plain PBM of no columns and 911 million rows, whose rows hold no bytes to pass over.
    writeWholeFile(folder.file("no-columns.pbm"), std::string("P1 0\0 911111911\n", 16));
    ToolRun empty = runCalstool({"info", "no-columns.pbm"}, folder.path());
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_NE(empty.err.find("no-columns.pbm: the header gives an impossible size: width 0"),
              std::string::npos)
        << empty.err;
}

// Names that are not UTF-8 are escaped; each line is one JSON object; an error is an object
// on standard output and one plain line on standard error, which --quiet drops.
TEST_F(InfoTest, JsonIsValidForAnyNameAndErrorsAreObjects) {
    // Two bytes that are not valid UTF-8, a quote and a tab, each of which needs its own escape.
    // The copy needs a file system that takes arbitrary bytes in names.
    const std::string oddName = "\xff\xfe\"tab\t.cal";
    std::filesystem::copy_file(folder.file("page.cal"), folder.file(oddName));
    ToolRun run = runCalstool({"info", "--json", oddName, "missing.cal"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(
        run.out.rfind("{\"file\": \"\\udcff\\udcfe\\\"tab\\u0009.cal\", \"type\": \"cals1\"", 0),
        0u)
        << run.out;
    EXPECT_NE(
        run.out.find("\n{\"file\": \"missing.cal\", \"error\": \"cannot open the file: No such"),
        std::string::npos)
        << run.out;
    // An exact comparison, so the file that could be read must add nothing to standard error.
    EXPECT_EQ(run.err, "calstool: missing.cal: cannot open the file: No such file or directory\n");
    if (programAvailable("python3")) {
        writeWholeFile(folder.file("info.json"), run.out);
        // Parses every line by itself, since the output as a whole is a sequence of objects and
        // not one JSON value.
        EXPECT_EQ(
            runShell("python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' " +
                     folder.file("info.json")),
            0);
    }
    // Quiet silences only the plain line; the status and the error object remain for a program
    // that reads the output.
    ToolRun quiet = runCalstool({"info", "--json", "--quiet", "missing.cal"}, folder.path());
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("\"error\""), std::string::npos);
}

}  // namespace

// On a terminal a record or a file name cannot send it escapes (here: set the window's title,
// clear the screen); through a pipe the bytes stay as they are.
TEST(InfoOnATerminal, ControlCharactersInRecordsAndNamesAreEscaped) {
    if (!programAvailable("script")) GTEST_SKIP() << "script (util-linux) gives the terminal";
    ScratchFolder folder;
    writeCorpusCrop("bzip2-1.tif", 300, 208, 64, 64, folder.file("page.pbm"));
    // --set takes no control character: the record is patched into the header afterwards.
    ASSERT_EQ(runInBash("calstool convert page.pbm page.tif && "
                        "calstool convert --set notes=aQQQQQQb page.tif page.cal && "
                        "at=$(grep -abo QQQQQQ page.cal | cut -d: -f1) && "
                        "printf '\\e]0;x\\a' | dd of=page.cal bs=1 seek=$at conv=notrunc",
                        folder.path())
                  .exitStatus,
              0);
    const std::string onTerminal =
        "export -f calstool; SHELL=/bin/bash script -qec "
        "\"calstool info page.cal; calstool info $'gone\\e[2J.cal'\" /dev/null";
    ToolRun run = runInBash(onTerminal, folder.path());
    EXPECT_NE(run.out.find("notes: a\\033]0;x\\ab"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gone\\033[2J.cal"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    ToolRun piped = runInBash("calstool info page.cal", folder.path());
    EXPECT_NE(piped.out.find("notes: a\x1b]0;x\ab"), std::string::npos) << piped.out;
}

// A pipe or FIFO is held in memory only up to the bytes a page within the pixel limit needs:
// an endless one is refused there, a real file through a FIFO is described.
TEST(InfoOnAPipe, IsHeldWithinTheBoundThePixelLimitSets) {
    ScratchFolder folder;
    writeCorpusCrop("bzip2-1.tif", 300, 208, 64, 64, folder.file("page.pbm"));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.cal"}, folder.path()).exitStatus, 0);
    ToolRun endless =
        runInBash("cat /dev/zero | calstool info --max-pixels 1000000 -", folder.path());
    EXPECT_EQ(endless.exitStatus, 1);
    EXPECT_NE(endless.err.find("the input holds more than"), std::string::npos) << endless.err;
    ToolRun fifo =
        runInBash("mkfifo pipe && (cat page.cal > pipe &) && calstool info pipe", folder.path());
    EXPECT_EQ(fifo.exitStatus, 0) << fifo.err;
    EXPECT_NE(fifo.out.find("width            64 pixels"), std::string::npos) << fifo.out;
}
