// Bi-level TIFFs of every layout that libtiff writes (strips or tiles of any size, every
// compression, either fill order, either photometric, every Orientation tag) convert into every
// output format with their pixels; libtiff's tiffcp and tiffset make them, ImageMagick turns
// them upright as the independent reading of the Orientation tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

const char* const outputs[] = {"cal", "ct2", "g4", "pdf", "tif", "png", "pbm"};

// The pixels of an output of calstool's: PDF read back through calstool itself. Pages are
// whole bytes wide, which a tile file records exactly.
Pixels outputPixels(const ScratchFolder& folder, const std::string& out) {
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".pdf") != 0) {
        return readPixels(folder.file(out));
    }
    runCalstool({"convert", "-q", out, "back.pbm"}, folder.path());
    return readPixels(folder.file("back.pbm"));
}

TEST(TiffLayouts, EveryLayoutConvertsIntoEveryFormatWithItsPixels) {
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 300, 500, 1104, 700, folder.file("page.pbm"));
    ASSERT_EQ(
        runCalstool({"convert", "--dpi", "300", "page.pbm", "page.tif"}, folder.path()).exitStatus,
        0);
    const Pixels page = readPixels(folder.file("page.pbm"));
    const std::vector<std::string> layouts = {"-c none",
                                              "-c packbits",
                                              "-c lzw",
                                              "-c zip",
                                              "-c g3",
                                              "-c g3:2d",
                                              "-c g4 -r 64",
                                              "-c g4 -t",
                                              "-c g4 -t -w 256 -l 256",
                                              "-c g4 -t -w 512 -l 256",
                                              "-c g4 -f lsb2msb",
                                              "-c none -t -w 128 -l 128"};
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(runShell("cd " + folder.path() + " && tiffcp " + layout + " page.tif in.tif"), 0);
        for (const char* format : outputs) {
            SCOPED_TRACE(format);
            const std::string out = std::string("out.") + format;
            ToolRun run = runCalstool({"convert", "in.tif", out}, folder.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(countDifferences(outputPixels(folder, out), page), 0);
        }
    }
}

// A min-is-black page: its pixels stored inverted, with the tag that says so.
TEST(TiffLayouts, MinIsBlackConvertsWithItsPixels) {
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 300, 500, 1104, 700, folder.file("page.pbm"));
    const Pixels page = readPixels(folder.file("page.pbm"));
    ASSERT_EQ(runShell("cd " + folder.path() +
                       " && convert page.pbm -negate -compress Group4 black.tif 2>/dev/null"
                       " && tiffset -s 262 1 black.tif"),
              0);
    for (const char* format : outputs) {
        SCOPED_TRACE(format);
        const std::string out = std::string("out.") + format;
        ToolRun run = runCalstool({"convert", "black.tif", out}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(countDifferences(outputPixels(folder, out), page), 0);
    }
}

TEST(TiffLayouts, EveryOrientationTagStandsUprightAsImageMagickTurnsIt) {
    if (!programAvailable("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 300, 500, 700, 400, folder.file("page.pbm"));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.tif"}, folder.path()).exitStatus, 0);
    for (int tag = 1; tag <= 8; ++tag) {
        for (const char* compression : {"g4", "none"}) {
            SCOPED_TRACE(std::to_string(tag) + " " + compression);
            ASSERT_EQ(runShell("cd " + folder.path() + " && tiffcp -c " + compression +
                               " page.tif turned.tif && tiffset -s 274 " + std::to_string(tag) +
                               " turned.tif && convert turned.tif -auto-orient -compress none "
                               "theirs.pbm 2>/dev/null"),
                      0);
            ToolRun run =
                runCalstool({"convert", "--upright", "turned.tif", "ours.pbm"}, folder.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(countDifferences(readPixels(folder.file("ours.pbm")),
                                       readPixels(folder.file("theirs.pbm"))),
                      0);
        }
    }
}

}  // namespace
