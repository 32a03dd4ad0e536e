// No page is lost without a word: a multi-page TIFF converts only the page that --page picks.
// - is standard input or output, and inputs that cannot seek (pipes, FIFOs, process
// substitution) are read once, whole.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

// The two pages differ in width and height (4 x 2 against 3 x 3), so a conversion that takes the
// wrong page cannot pass for the right one.
const Pixels firstPage = pixelsFromRows({"1100", "0011"});
const Pixels secondPage = pixelsFromRows({"101", "010", "101"});

class PagesTest : public ::testing::Test {
  protected:
    // The file must be closed before a test runs the tool, since libtiff completes it only then.
    // The second page gets unequal resolutions so that a listing with the axes swapped, or with
    // the pages in the wrong order, would show.
    void SetUp() override {
        TIFF* tiff = TIFFOpen(folder.file("two.tif").c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        writeTiffPage(tiff, firstPage, 300, 300);
        writeTiffPage(tiff, secondPage, 200, 100);
        TIFFClose(tiff);
        writePlainPbm(folder.file("one.pbm"), firstPage);
    }
    ScratchFolder folder;
};

TEST_F(PagesTest, AMultiPageTiffConvertsOnlyThePageThatIsPicked) {
    ToolRun refused = runCalstool({"convert", "two.tif", "out.png"}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("two.tif: the file holds 2 pages: choose one with --page N"),
              std::string::npos)
        << refused.err;
    // This has to come before the conversion below, which writes the same name; here the absence
    // still proves that the refusal left no output behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));

    // Pages count from 1, so 2 is the last page of this file and 3, tried next, is the first
    // number past its end.
    ToolRun second = runCalstool({"convert", "--page", "2", "two.tif", "out.png"}, folder.path());
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(readPixels(folder.file("out.png")), secondPage);

    ToolRun beyond = runCalstool({"convert", "--page", "3", "two.tif", "out.pbm"}, folder.path());
    EXPECT_EQ(beyond.exitStatus, 1);
    EXPECT_NE(beyond.err.find("--page 3: the file holds 2 pages"), std::string::npos) << beyond.err;
    // The option is checked for a one-image format too: page 2 of a PBM with a single image is an
    // error, not a silent fall back to page 1.
    ToolRun single = runCalstool({"convert", "--page", "2", "one.pbm", "out.pbm"}, folder.path());
    EXPECT_EQ(single.exitStatus, 1);
}

// The input that fails stands first, so the existence of one.png shows that the batch went on
// after it. The exit status still reports the failure.
TEST_F(PagesTest, ABatchFailsAMultiPageTiffAndGoesOn) {
    ToolRun run =
        runCalstool({"convert", "--to", "png", "-o", "out", "two.tif", "one.pbm"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("two.tif: the file holds 2 pages"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out/two.png")));
    EXPECT_EQ(readPixels(folder.file("out/one.png")), firstPage);
}

TEST_F(PagesTest, InfoListsThePages) {
    ToolRun text = runCalstool({"info", "two.tif"}, folder.path());
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    // The newline ends the match right after the count, so that 2 cannot be found in a longer
    // number such as 20.
    EXPECT_NE(text.out.find("pages            2\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("page 1: 4 x 2 pixels, 300 x 300 dpi"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("page 2: 3 x 3 pixels, 200 x 100 dpi"), std::string::npos) << text.out;
    ToolRun json = runCalstool({"info", "--json", "two.tif"}, folder.path());
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_NE(json.out.find("\"pages\": 2, \"pageList\": [{\"width\": 4, \"height\": 2"),
              std::string::npos)
        << json.out;
}

class StreamsTest : public ::testing::Test {
  protected:
    // One crop of a corpus page is the source of every format here, and the tool itself makes the
    // other files from it. All results can therefore be compared with the one set of pixels in
    // page.
    void SetUp() override {
        writeCorpusCrop("bzip2-1.tif", 300, 208, 704, 500, folder.file("page.pbm"));
        for (const char* file : {"page.cal", "page.ct2", "page.g4", "page.tif", "page.png"})
            ASSERT_EQ(runCalstool({"convert", "page.pbm", file}, folder.path()).exitStatus, 0);
        page = readPixels(folder.file("page.pbm"));
    }
    ScratchFolder folder;
    Pixels page;
};

TEST_F(StreamsTest, DashIsStandardOutput) {
    // A dash has no extension to tell the format by, so --to names it. The shell, not the tool,
    // creates piped.tif.
    ToolRun run = runInBash("calstool convert --to tiff page.cal - > piped.tif", folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("-")));
    EXPECT_EQ(readPixels(folder.file("piped.tif")), page);
    // A failure writes nothing to standard output.
    writeWholeFile(folder.file("damaged.pbm"), "P1\n4 4\n0 1");
    // The header promises 4 x 4 = 16 pixels and the file holds two. The redirection creates
    // none.png before the tool starts, so the test looks for an empty file, not for an absent one.
    ToolRun failed = runInBash("calstool convert --to png damaged.pbm - > none.png", folder.path());
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(readWholeFile(folder.file("none.png")), "");
}

TEST_F(StreamsTest, InputsThatCannotSeekAreReadWhole) {
    // In turn: a redirected file, a pipe, a pipe by its device name, process substitution, a FIFO,
    // and the tool feeding itself. The writer of the FIFO runs in the background because opening a
    // FIFO to write blocks until a reader opens it.
    const std::vector<std::string> commands = {
        "calstool convert - out.pbm < page.tif",
        "cat page.cal | calstool convert - out.pbm",
        "cat page.ct2 | calstool convert /dev/stdin out.pbm",
        "calstool convert <(cat page.g4) out.pbm",
        "mkfifo fifo && { cat page.png > fifo & } && calstool convert fifo out.pbm",
        "calstool convert --to cals2 page.pbm - | calstool convert - out.pbm",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // Without this, the output of the command before could pass for the result of this one.
        // Removing a name that does not exist is no error.
        std::filesystem::remove(folder.file("out.pbm"));
        std::filesystem::remove(folder.file("fifo"));
        ToolRun run = runInBash(command, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readPixels(folder.file("out.pbm")), page);
    }
    ToolRun info = runInBash("cat page.g4 | calstool info --json -", folder.path());
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("\"file\": \"-\", \"type\": \"g4tile\""), std::string::npos)
        << info.out;
}

}  // namespace
