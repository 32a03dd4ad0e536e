// Bi-level TIFFs of every layout that libtiff writes (strips or tiles of any size, every
// compression, either fill order, either photometric, every Orientation tag) convert into every
// output format with their pixels; libtiff's tiffcp and tiffset make them, ImageMagick turns
// them upright as the independent reading of the Orientation tag.
#include <calsfilter/calsfilter_export.h>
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

// A little-endian TIFF rewritten as some writers leave it: an EXIF directory, then the first
// directory (with a pointer to the EXIF one) last in the file, which ends before that
// directory's link to the next.
std::string withExifAndNoLastLink(const std::string& tiff) {
    auto number = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(tiff[at + static_cast<std::size_t>(i)]);
        return value;
    };
    auto bytesOf = [](uint32_t value, int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i));
        return bytes;
    };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return bytesOf(tag, 2) + bytesOf(type, 2) + bytesOf(count, 4) + bytesOf(value, 4);
    };
    EXPECT_EQ(tiff.compare(0, 2, "II"), 0);
    std::string out = tiff + std::string(tiff.size() % 2, '\0');
    const auto exif = static_cast<uint32_t>(out.size());
    out += bytesOf(1, 2) + entry(36864, 7, 4, 0x30333230) + bytesOf(0, 4);  // ExifVersion 0230
    const uint32_t first = number(4, 4);
    const uint32_t entries = number(first, 2);
    std::string directory = bytesOf(entries + 1, 2);
    for (uint32_t i = 0; i < entries; ++i) directory += tiff.substr(first + 2 + 12 * i, 12);
    directory += entry(34665, 4, 1, exif);  // the largest tag, so the entries stay in order
    out.replace(4, 4, bytesOf(static_cast<uint32_t>(out.size()), 4));
    return out + directory;  // and no link
}

// Every door reads such a file as the one page it holds (libtiff alone counts no directory in
// it): info, convert into every output, --page 1, and the library's count.
TEST(TiffLayouts, AnExifDirectoryAndALastDirectoryWithoutItsLinkMakeOnePage) {
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 300, 500, 400, 300, folder.file("page.pbm"));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.tif"}, folder.path()).exitStatus, 0);
    const Pixels page = readPixels(folder.file("page.pbm"));
    for (const char* layout : {"-c g4", "-c lzw"}) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(runShell("cd " + folder.path() + " && tiffcp " + layout + " page.tif plain.tif"),
                  0);
        writeWholeFile(folder.file("exif.tif"),
                       withExifAndNoLastLink(readWholeFile(folder.file("plain.tif"))));
        int32_t pages = 0;
        EXPECT_EQ(cals_export_count_pages(folder.file("exif.tif").c_str(), &pages), CALS_OK);
        EXPECT_EQ(pages, 1);
        EXPECT_NE(runCalstool({"info", "exif.tif"}, folder.path()).out.find("pages            1"),
                  std::string::npos);
        for (const char* format : outputs) {
            SCOPED_TRACE(format);
            const std::string out = std::string("out.") + format;
            ToolRun run = runCalstool({"convert", "exif.tif", out}, folder.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(countDifferences(outputPixels(folder, out), page), 0);
        }
        ToolRun chosen =
            runCalstool({"convert", "--page", "1", "exif.tif", "one.cal"}, folder.path());
        EXPECT_EQ(chosen.exitStatus, 0) << chosen.err;
    }
}

}  // namespace
