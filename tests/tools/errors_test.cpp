// What calstool says, and its exit status, for files it cannot use and for bad command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

// Every test gets its own fixture object and so its own folder, in which SetUp leaves one tiny
// page as page.pbm and page.png. Files that one test writes are not seen by another.
class ErrorsTest : public ::testing::Test {
  protected:
    // The folder is built with the fixture, before SetUp runs. If the conversion fails here, the
    // fatal failure keeps the test body from running on a missing page.png.
    void SetUp() override {
        writePlainPbm(folder.file("page.pbm"), pixelsFromRows({"0110", "1001", "0110"}));
        ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.png"}, folder.path()).exitStatus, 0);
    }
    ScratchFolder folder;
};

TEST_F(ErrorsTest, FilesThatCannotBeReadAreNamedAndExplained) {
    std::string png = readWholeFile(folder.file("page.png"));
    writeWholeFile(folder.file("truncated.png"), png.substr(0, png.size() / 2));
    // Begins with a keyword of a CALS header, so the first word alone must not be enough for the
    // file to be taken as CALS.
    writeWholeFile(folder.file("words.txt"),
                   "srcdocid: but then nothing that a CALS header holds\n");
    writeWholeFile(folder.file("empty.cal"), "");
    // A folder whose name ends like a CALS file: the message has to come from what the path is,
    // not from its extension.
    std::filesystem::create_directory(folder.file("folder.cal"));
    // A page of each of the filter's formats cut halfway through its coded data, and a CALS
    // Type 1 page cut inside its header.
    writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("crop.pbm"));
    for (const char* extension : {".cal", ".ct2", ".g4"}) {
        const std::string whole = std::string("crop") + extension;
        ASSERT_EQ(runCalstool({"convert", "crop.pbm", whole}, folder.path()).exitStatus, 0);
        std::string bytes = readWholeFile(folder.file(whole));
        // With more than 4096 bytes, half the file is at least 2048, so the cut in the .cal file
        // leaves its header whole and falls in the coded data.
        ASSERT_GT(bytes.size(), 4096u) << whole;
        writeWholeFile(folder.file(std::string("cut") + extension),
                       bytes.substr(0, bytes.size() / 2));
        // 1000 bytes end inside the 2048-byte header, which must be reported differently from
        // missing image data.
        if (std::string(extension) == ".cal")
            writeWholeFile(folder.file("cut-header.cal"), bytes.substr(0, 1000));
    }
    // The file to convert and a part of the message it must give.
    struct Case {
        const char* file;
        const char* says;
    };
    // The messages are pinned down to the row and the result code. Row 354 of 700 depends on where
    // half of the bytes falls, so another crop, or an encoder that writes other code, moves it.
    for (const Case& c :
         {Case{"missing.cal", "No such file or directory"}, Case{"words.txt", "unknown format"},
          Case{"truncated.png", "libpng"}, Case{"empty.cal", "the file is empty"},
          Case{"folder.cal", "is a directory"},
          Case{"cut.cal",
               "the Group 4 data ends before the last row of the image; the data breaks "
               "at row 354 of 700 (result -103)"},
          Case{"cut.ct2", "the file ends early or names data outside the image (result -7)"},
          Case{"cut.g4", "the file ends before the coded data does (result -111)"},
          Case{"cut-header.cal", "a truncated file"}}) {
        SCOPED_TRACE(c.file);
        ToolRun run = runCalstool({"convert", c.file, "out.pbm"}, folder.path());
        EXPECT_EQ(run.exitStatus, 1);
        // The message begins with the program and the file as the user typed it, not with its full
        // path.
        EXPECT_NE(run.err.find(std::string("calstool: ") + c.file + ": "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // All cases share this output name, so a file left behind by one of them would fail the
        // later ones as well.
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.pbm")));
    }
}

TEST_F(ErrorsTest, AnOutputThatCannotBeWrittenIsNamed) {
    // Missing folders in the output path are not created. The message names the output, not the
    // input, which is sound.
    ToolRun run = runCalstool({"convert", "page.pbm", "no/such/folder/out.png"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("no/such/folder/out.png: cannot create the file"), std::string::npos)
        << run.err;
    std::filesystem::create_directory(folder.file("taken.cal"));
    // A folder that has the name of the output must survive the attempt and not be replaced by a
    // file.
    ToolRun folderNamed = runCalstool({"convert", "page.pbm", "taken.cal"}, folder.path());
    EXPECT_EQ(folderNamed.exitStatus, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken.cal")));
    // Writing over the input is refused with 1 here, and the page must still decode to the pixels
    // that SetUp drew, so the refusal has to come before the file is opened for writing.
    ToolRun self = runCalstool({"convert", "--to", "png", "page.png", "page.png"}, folder.path());
    EXPECT_EQ(self.exitStatus, 1);
    EXPECT_NE(self.err.find("the output is the input file"), std::string::npos) << self.err;
    EXPECT_EQ(readPixels(folder.file("page.png")), pixelsFromRows({"0110", "1001", "0110"}));
}

// A page of 8 x 3 = 24 pixels: a limit of 24 admits it, 23 does not, in every format.
TEST_F(ErrorsTest, MaxPixelsIsTheDecodersLimit) {
    writePlainPbm(folder.file("wide.pbm"), pixelsFromRows({"01100110", "10011001", "01100110"}));
    for (const char* file : {"wide.cal", "wide.ct2", "wide.g4", "wide.tif", "wide.png"}) {
        ASSERT_EQ(runCalstool({"convert", "wide.pbm", file}, folder.path()).exitStatus, 0);
    }
    // This list has wide.pbm as well: it is the source of the others, so it needed no conversion
    // above, but its reader must keep the limit too.
    for (const char* file :
         {"wide.cal", "wide.ct2", "wide.g4", "wide.tif", "wide.png", "wide.pbm"}) {
        SCOPED_TRACE(file);
        ToolRun refused =
            runCalstool({"convert", "--max-pixels", "23", file, "out.png"}, folder.path());
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("larger than the pixel limit"), std::string::npos)
            << refused.err;
        ToolRun admitted =
            runCalstool({"convert", "--max-pixels", "24", file, "out.png"}, folder.path());
        // 8 x 3 is exactly 24, so the limit is the largest count allowed, not the first one
        // refused.
        EXPECT_EQ(admitted.exitStatus, 0) << admitted.err;
    }
}

TEST_F(ErrorsTest, BadCommandLinesExitTwoWithAReason) {
    // A command line and the part of the message that tells why it is refused. The text also
    // labels a failure, as an argument list may be empty.
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Numbers are refused out of range (300 for a threshold, 0 and 2200000001 for the pixel limit)
    // and with anything after them (3x). Orientation 9 is no value at all, while 6 is one that a
    // .cal output cannot record, hence the different messages. In the last group, 200 letters do
    // not fit a 128-byte record, and \xC3\xBC is a u with two dots in UTF-8, outside ASCII.
    const std::vector<Case> cases = {
        {{}, "no command"},
        {{"explode", "page.pbm"}, "unknown command 'explode'"},
        {{"info"}, "at least one file"},
        {{"info", "--colour", "page.pbm"}, "no option --colour"},
        {{"convert", "page.pbm"}, "an input and an output"},
        {{"convert", "page.pbm", "out.xyz"}, "cannot tell the output format"},
        {{"convert", "--to", "gif", "page.pbm", "out"}, "--to takes"},
        {{"convert", "--threshold", "300", "page.pbm", "out.png"}, "--threshold takes"},
        {{"convert", "--dpi", "3x", "page.pbm", "out.png"}, "--dpi takes"},
        {{"convert", "--orientation", "9", "page.pbm", "out.png"}, "--orientation takes"},
        {{"convert", "--max-pixels", "0", "page.pbm", "out.png"}, "--max-pixels takes"},
        {{"convert", "--dpi"}, "--dpi needs a value"},
        {{"convert", "--upright=yes", "page.pbm", "out.png"}, "takes no value"},
        {{"convert", "-o", "dir", "page.pbm"}, "needs --to"},
        {{"convert", "-j", "2", "page.pbm", "out.png"}, "-j serves only"},
        {{"convert", "-r", "page.pbm", "out.png"}, "-r serves only"},
        {{"convert", "page.pbm", "-"}, "standard output (-) needs --to"},
        {{"convert", "--max-pixels", "2200000001", "page.pbm", "out.png"}, "--max-pixels takes"},
        // Options that contradict each other or the output are refused before anything is read.
        {{"convert", "--upright", "--orientation", "4", "page.pbm", "out.cal"}, "contradict"},
        {{"convert", "--orientation", "6", "page.pbm", "keep.cal"}, "cannot be recorded"},
        {{"convert", "--orientation", "4", "page.pbm", "out.png"}, "png holds no orientation"},
        // A record that a CALS header cannot hold, before the input is read (it does not
        // exist here).
        {{"convert", "--set", "notes=" + std::string(200, 'x'), "absent.pbm", "out.cal"},
         "a CALS header record holds 128"},
        {{"convert", "--set", "notes=M\xC3\xBCller", "absent.pbm", "out.cal"},
         "not printable ASCII"},
        {{"convert", "--set", "notes=", "absent.pbm", "out.cal"}, "--set notes=NONE says none"},
        {{"convert", "--set", "author=me", "absent.pbm", "out.cal"}, "holds no record 'author'"},
    };
    for (const Case& c : cases) {
        ToolRun run = runCalstool(c.arguments, folder.path());
        // Status 2 is for the command line, 1 for files that cannot be used. The cases with
        // absent.pbm would give 1 if the input were opened first.
        EXPECT_EQ(run.exitStatus, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(ErrorsTest, HelpAndVersion) {
    // Help that was asked for is a success and goes to standard output, whichever of the forms
    // asks for it.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"help", "convert"}, {"info", "--help"}, {"convert", "--help"}}) {
        ToolRun run = runCalstool(arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 0);
        // rfind with position 0 tests only the start, so nothing may be printed before the usage
        // line.
        EXPECT_EQ(run.out.rfind("Usage: calstool", 0), 0u) << run.out;
    }
    ToolRun version = runCalstool({"--version"}, folder.path());
    EXPECT_EQ(version.exitStatus, 0);
    // Only the major version is fixed, so a new minor version leaves the test alone.
    EXPECT_EQ(version.out.rfind("calstool 1.", 0), 0u) << version.out;
}

}  // namespace
