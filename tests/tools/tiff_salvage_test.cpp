// --salvage on TIFF pages that libtiff decodes (every compression but Group 4): a strip or tile
// cut short keeps the rows libtiff decodes before the break, exactly as libtiff decodes the
// whole file, the rest white and named; without --salvage the page fails with libtiff's words.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tiff_oracle.h"
#include "tests/tools/tool_test_support.h"

namespace {

// Entry `index` of the array of tag `tag` in a little-endian classic TIFF's first directory
// (as tiffcp writes it: SHORT or LONG values) is set to `value`, or to `value(old)`.
template <typename Change>
void changeArrayEntry(std::string& tiff, uint16_t tag, uint32_t index, Change change) {
    auto number = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(tiff[at + static_cast<std::size_t>(i)]);
        return value;
    };
    ASSERT_EQ(tiff.compare(0, 2, "II"), 0);
    const uint32_t directory = number(4, 4);
    for (uint32_t entry = 0; entry < number(directory, 2); ++entry) {
        const std::size_t at = directory + 2 + 12 * entry;
        if (number(at, 2) != tag) continue;
        const int size = number(at + 2, 2) == 3 ? 2 : 4;
        const uint32_t count = number(at + 4, 4);
        ASSERT_LT(index, count);
        const std::size_t values = count * size <= 4 ? at + 8 : number(at + 8, 4);
        const std::size_t place = values + index * size;
        const uint32_t changed = change(number(place, size));
        for (int i = 0; i < size; ++i) tiff[place + i] = static_cast<char>(changed >> (8 * i));
        return;
    }
    FAIL() << "no tag " << tag;
}

Pixels pixelsOf(const oracle::Image& image) {
    Pixels pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.black.assign(image.height, std::vector<bool>(image.width));
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            pixels.black[y][x] = (image.row(y)[x / 8] >> (7 - x % 8) & 1) != 0;
    return pixels;
}

bool whiteRow(const std::vector<bool>& row, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x)
        if (row[x]) return false;
    return true;
}

struct Damage {
    const char* layout;  // tiffcp's options, on page.tif (min-is-white) or black.tif
    bool missing;        // the piece's offset past the end of the file, else its bytes halved
    const char* reason;  // in the refusal without --salvage
};

// 1104 x 700 from a corpus page; strips of 64 rows or tiles of 256 x 256, piece 4 (rows 192 to
// 255, or the tile at 768, 0, of 15) damaged.
TEST(TiffSalvage, EveryCompressionKeepsTheRowsLibtiffDecodesBeforeTheBreak) {
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 300, 500, 1104, 700, folder.file("page.pbm"));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.tif"}, folder.path()).exitStatus, 0);
    ASSERT_EQ(runShell("cd " + folder.path() +
                       " && convert page.pbm -negate -compress Group4 black.tif 2>/dev/null"
                       " && tiffset -s 262 1 black.tif"),
              0);
    const Damage damages[] = {
        {"-c none -r 64", false, "bytes of the 8832 its uncompressed rows need"},
        {"-c packbits -r 64", false, "libtiff: PackBitsDecode"},
        {"-c lzw -r 64", false, "libtiff: LZWDecode"},
        {"-c zip -r 64", false, "libtiff: ZIPDecode"},
        {"-c g3:1d -r 64", false, "libtiff: Fax3Decode1D"},
        {"-c g3:2d -r 64", false, "libtiff: Fax3Decode2D"},
        {"-c lzw -r 64 -f lsb2msb page.tif", false, "libtiff: LZWDecode"},
        {"-c packbits -r 64 black.tif", false, "libtiff: PackBitsDecode"},
        {"-c zip -r 64", true, "libtiff: TIFFFillStrip"},
        {"-c lzw -t -w 256 -l 256", false, "libtiff: LZWDecode"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damage.layout) + (damage.missing ? " missing" : " cut"));
        ASSERT_EQ(
            runShell(
                "cd " + folder.path() + " && tiffcp " + damage.layout +
                (std::string(damage.layout).find(".tif") == std::string::npos ? " page.tif" : "") +
                " whole.tif"),
            0);
        oracle::Image decoded;
        ASSERT_TRUE(oracle::readBilevelPage(folder.file("whole.tif"), decoded));
        const Pixels whole = pixelsOf(decoded);
        const bool tiled = std::string(damage.layout).find("-t") != std::string::npos;
        std::string bytes = readWholeFile(folder.file("whole.tif"));
        const std::size_t size = bytes.size();
        changeArrayEntry(bytes, damage.missing ? (tiled ? 324 : 273) : (tiled ? 325 : 279), 3,
                         [&](uint32_t old) {
                             return damage.missing ? static_cast<uint32_t>(size + 4096) : old / 2;
                         });
        writeWholeFile(folder.file("damaged.tif"), bytes);

        ToolRun refused = runCalstool({"convert", "damaged.tif", "refused.pbm"}, folder.path());
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find(damage.reason), std::string::npos) << refused.err;

        ToolRun salvaged =
            runCalstool({"convert", "--salvage", "damaged.tif", "salvaged.pbm"}, folder.path());
        ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
        const std::string named =
            tiled ? "1 of 15 tiles do not decode whole: what they lose is white"
                  : "1 of 11 strips do not decode whole: what they lose is white";
        EXPECT_NE(salvaged.err.find(named), std::string::npos) << salvaged.err;
        const Pixels kept = readPixels(folder.file("salvaged.pbm"));
        ASSERT_EQ(kept.width, whole.width);
        ASSERT_EQ(kept.height, whole.height);
        // The damaged piece: its first rows as libtiff decodes the whole file, then white.
        const int32_t left = tiled ? 768 : 0, top = tiled ? 0 : 192;
        const int32_t right = tiled ? 1024 : whole.width, bottom = 256;
        int32_t rows = 0;
        while (top + rows < bottom && kept.black[top + rows] == whole.black[top + rows]) ++rows;
        for (int32_t y = top + rows; y < bottom; ++y)
            ASSERT_TRUE(whiteRow(kept.black[y], left, right)) << "row " << y;
        EXPECT_LT(rows, bottom - top);
        if (damage.missing) {
            EXPECT_EQ(rows, 0);
        } else {
            EXPECT_GT(rows, 0);
        }
        // Everything else as libtiff decodes it.
        for (int32_t y = 0; y < whole.height; ++y) {
            for (int32_t x = 0; x < whole.width; ++x) {
                if (y >= top && y < bottom && x >= left && x < right) continue;
                ASSERT_EQ(kept.black[y][x], whole.black[y][x]) << x << ", " << y;
            }
        }
    }
}

}  // namespace
