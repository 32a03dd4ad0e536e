// convert through the library's one engine, as a user runs it: --salvage and --upright together,
// salvage into every output format with the orientation and records that a load reads, damaged
// code refused with where it breaks, and the pixel limits on copies as on decoded pages.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

class OneEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 1200 x 900: 3 x 2 tiles, so that a cut tiled file keeps some tiles and loses others.
        writeCorpusCrop("refcard-1.tif", 100, 200, 1200, 900, folder.file("page.pbm"));
        ASSERT_EQ(run({"convert", "page.pbm", "--orientation", "4", "--set", "doccls=NONE", "--set",
                       "notes=sheet 7", "page.cal"})
                      .exitStatus,
                  0);
        ASSERT_EQ(run({"convert", "page.cal", "page.ct2"}).exitStatus, 0);
        ASSERT_EQ(run({"convert", "page.pbm", "page.g4"}).exitStatus, 0);
        // Without the orientation mark a tile file loads as viewPerspective 8.
        std::string tiles = readWholeFile(folder.file("page.g4"));
        tiles.replace(30, 4, std::string(4, '\0'));
        writeWholeFile(folder.file("page.g4"), tiles);
        for (const char* name : {"page.cal", "page.ct2", "page.g4"}) {
            const std::string bytes = readWholeFile(folder.file(name));
            writeWholeFile(folder.file(std::string("cut-") + name),
                           bytes.substr(0, bytes.size() * 2 / 3));
        }
    }
    ToolRun run(const std::vector<std::string>& arguments) {
        return runCalstool(arguments, folder.path());
    }
    std::string info(const std::string& file) { return run({"info", file}).out; }
    ScratchFolder folder;
};

bool whiteRow(const std::vector<bool>& row) {
    for (bool black : row)
        if (black) return false;
    return true;
}

// The salvage of a cut stream: the rows before the break as the whole file has them, the rest
// white; some kept, some lost.
void expectLeadingRowsKept(const Pixels& salvaged, const Pixels& whole) {
    ASSERT_EQ(salvaged.width, whole.width);
    ASSERT_EQ(salvaged.height, whole.height);
    int32_t kept = 0;
    while (kept < whole.height && salvaged.black[kept] == whole.black[kept]) ++kept;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, whole.height);
    for (int32_t y = kept; y < salvaged.height; ++y) ASSERT_TRUE(whiteRow(salvaged.black[y])) << y;
}

// The salvage of cut tiles: each 512 x 512 tile as the whole file has it, or white; some of
// each.
void expectTilesKeptOrWhite(const Pixels& salvaged, const Pixels& whole) {
    ASSERT_EQ(salvaged.width, whole.width);
    ASSERT_EQ(salvaged.height, whole.height);
    int kept = 0, lost = 0;
    for (int32_t top = 0; top < whole.height; top += 512) {
        for (int32_t left = 0; left < whole.width; left += 512) {
            bool same = true, white = true;
            for (int32_t y = top; y < std::min(top + 512, whole.height); ++y) {
                for (int32_t x = left; x < std::min(left + 512, whole.width); ++x) {
                    same = same && salvaged.black[y][x] == whole.black[y][x];
                    white = white && !salvaged.black[y][x];
                }
            }
            EXPECT_TRUE(same || white) << "tile at " << left << ", " << top;
            kept += same && !white ? 1 : 0;
            lost += same ? 0 : 1;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(lost, 0);
}

// Before, --salvage took its orientation from the check's own reading: a tile file without
// the mark came out upside down when turned upright.
TEST_F(OneEngineTest, SalvageAndUprightTogetherTurnAsALoadDoes) {
    for (const char* input : {"page.g4", "page.cal", "page.ct2"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(run({"convert", "--upright", input, "loaded.pbm"}).exitStatus, 0);
        ToolRun salvaged = run({"convert", "--salvage", "--upright", input, "salvaged.pbm"});
        ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
        EXPECT_EQ(salvaged.err.find("warning"), std::string::npos) << salvaged.err;
        EXPECT_EQ(countDifferences(readPixels(folder.file("salvaged.pbm")),
                                   readPixels(folder.file("loaded.pbm"))),
                  0);
    }
}

// Every output format, PDF included, from a cut Type 1, Type 2 and tile file: the pixels that
// decode, the orientation and the records as a load of the file reads them, and the rows or
// tiles lost named.
TEST_F(OneEngineTest, SalvageWritesEveryFormatWithWhatALoadReads) {
    struct Input {
        const char* cut;
        const char* whole;
        bool tiled;
        const char* view;  // as info shows the whole file's orientation
        bool records;
    };
    const Input inputs[] = {
        {"cut-page.cal", "page.cal", false, "viewPerspective  4", true},
        {"cut-page.ct2", "page.ct2", true, "viewPerspective  4", true},
        {"cut-page.g4", "page.g4", true, "viewPerspective  8", false},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.cut);
        ASSERT_EQ(run({"convert", input.whole, "whole.pbm"}).exitStatus, 0);
        const Pixels whole = readPixels(folder.file("whole.pbm"));
        ToolRun salvaged = run({"convert", "--salvage", input.cut, "salvaged.pbm"});
        ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
        EXPECT_NE(
            salvaged.err.find(input.tiled ? "warning: tiles " : "warning: the data breaks at row"),
            std::string::npos)
            << salvaged.err;
        const Pixels kept = readPixels(folder.file("salvaged.pbm"));
        if (input.tiled) {
            expectTilesKeptOrWhite(kept, whole);
        } else {
            expectLeadingRowsKept(kept, whole);
        }
        for (const char* out : {"out.png", "out.tif", "out.cal", "out.ct2", "out.g4"}) {
            SCOPED_TRACE(out);
            ToolRun converted = run({"convert", "--salvage", input.cut, out});
            ASSERT_EQ(converted.exitStatus, 0) << converted.err;
            EXPECT_EQ(countDifferences(readPixels(folder.file(out)), kept), 0);
        }
        // The formats that record an orientation keep the file's, and CALS headers its records.
        for (const char* out : {"out.tif", "out.cal", "out.ct2"})
            EXPECT_NE(info(out).find(input.view), std::string::npos) << out << info(out);
        const std::string header = info("out.cal");
        if (input.records) {
            EXPECT_EQ(header.find("doccls: UNCLASS"), std::string::npos) << header;
            EXPECT_NE(header.find("doccls: NONE"), std::string::npos) << header;
            EXPECT_NE(header.find("notes: sheet 7"), std::string::npos) << header;
        }
        // PDF shows the page upright: as the upright salvage, rendered by mutool and Ghostscript.
        ASSERT_EQ(run({"convert", "--salvage", input.cut, "out.pdf"}).exitStatus, 0);
        ASSERT_EQ(run({"convert", "--salvage", "--upright", input.cut, "upright.pbm"}).exitStatus,
                  0);
        const Pixels upright = readPixels(folder.file("upright.pbm"));
        const std::string renderers[] = {
            "mutool draw -q -r 200 -o shown.pbm out.pdf",
            "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r200 -sOutputFile=shown.pbm out.pdf"};
        for (const std::string& renderer : renderers) {
            SCOPED_TRACE(renderer);
            if (!programAvailable(renderer.substr(0, renderer.find(' ')))) continue;
            ASSERT_EQ(runShell("cd " + folder.path() + " && " + renderer + " >/dev/null 2>&1"), 0);
            EXPECT_EQ(countDifferences(readPixels(folder.file("shown.pbm")), upright), 0);
        }
    }
}

TEST_F(OneEngineTest, SalvageNamesWhatWasLostInTheReport) {
    writeWholeFile(folder.file("cut-sheet.ct2"), readWholeFile(folder.file("cut-page.ct2")));
    ToolRun batch = run({"convert", "--salvage", "--to", "pdf", "-o", "pdfs", "--report",
                         "report.json", "cut-page.cal", "cut-sheet.ct2"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    const std::string report = readWholeFile(folder.file("report.json"));
    EXPECT_NE(report.find("\"warnings\": [\"the data breaks at row "), std::string::npos) << report;
    EXPECT_NE(report.find("\"warnings\": [\"tiles "), std::string::npos) << report;
}

// A header that a load refuses is read as far as it can be: its records and resolution as they
// stand, an orientation it cannot give taken as upright and said so, never a silent flip or
// UNCLASS.
TEST_F(OneEngineTest, SalvageOfARefusedHeaderSaysWhatItTook) {
    std::string bytes = readWholeFile(folder.file("cut-page.cal"));
    const std::size_t keyword = bytes.find("rorient");
    ASSERT_NE(keyword, std::string::npos);
    bytes[keyword + 1] = '\x01';
    // A resolution that the header still says, unlike the default.
    const std::size_t density = bytes.find("rdensty: ");
    ASSERT_NE(density, std::string::npos);
    bytes.replace(density + 9, 4, "0300");
    writeWholeFile(folder.file("damaged.cal"), bytes);
    ToolRun salvaged = run({"convert", "--salvage", "damaged.cal", "out.cal"});
    ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
    EXPECT_NE(salvaged.err.find("a load refuses the header"), std::string::npos) << salvaged.err;
    EXPECT_NE(salvaged.err.find("viewPerspective 0"), std::string::npos) << salvaged.err;
    EXPECT_NE(salvaged.err.find("300 dpi"), std::string::npos) << salvaged.err;
    const std::string header = info("out.cal");
    EXPECT_NE(header.find("rdensty: 0300"), std::string::npos) << header;
    EXPECT_NE(header.find("rorient: 000,270"), std::string::npos) << header;
    EXPECT_NE(header.find("doccls: NONE"), std::string::npos) << header;
    EXPECT_NE(header.find("notes: sheet 7"), std::string::npos) << header;
}

// A little-endian TIFF of one strip whose StripByteCounts says a third of what the strip holds.
std::string withStripCut(std::string tiff) {
    auto number = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(tiff[at + static_cast<std::size_t>(i)]);
        return value;
    };
    EXPECT_EQ(tiff.compare(0, 2, "II"), 0);
    const uint32_t directory = number(4, 4);
    for (uint32_t entry = 0; entry < number(directory, 2); ++entry) {
        const std::size_t at = directory + 2 + 12 * entry;
        if (number(at, 2) != 279) continue;  // StripByteCounts, one LONG
        const uint32_t cut = number(at + 8, 4) / 3;
        for (int i = 0; i < 4; ++i) tiff[at + 8 + i] = static_cast<char>(cut >> (8 * i));
    }
    return tiff;
}

// A TIFF whose Group 4 strip is cut short: --salvage keeps the rows before the break, the rest
// white, and names them, into every output, as for a cut CALS file.
TEST_F(OneEngineTest, SalvageKeepsTheRowsOfACutTiffStrip) {
    ASSERT_EQ(run({"convert", "page.cal", "page.tif"}).exitStatus, 0);
    ASSERT_EQ(run({"convert", "page.tif", "whole.pbm"}).exitStatus, 0);
    writeWholeFile(folder.file("cut.tif"), withStripCut(readWholeFile(folder.file("page.tif"))));
    EXPECT_EQ(run({"convert", "cut.tif", "refused.pbm"}).exitStatus, 1);
    const Pixels whole = readPixels(folder.file("whole.pbm"));
    ToolRun salvaged = run({"convert", "--salvage", "cut.tif", "salvaged.pbm"});
    ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
    EXPECT_NE(salvaged.err.find("warning: the data breaks at row"), std::string::npos)
        << salvaged.err;
    const Pixels kept = readPixels(folder.file("salvaged.pbm"));
    expectLeadingRowsKept(kept, whole);
    for (const char* out : {"out.png", "out.cal", "out.ct2", "out.g4", "out.pdf"}) {
        SCOPED_TRACE(out);
        ToolRun converted = run({"convert", "--salvage", "cut.tif", out});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    }
    EXPECT_EQ(countDifferences(readPixels(folder.file("out.cal")), kept), 0);
}

// The bytes of piece `index` (a strip or a tile) of a TIFF made zero, so that its Group 4 code
// breaks; the other pieces are whole.
void damagePiece(const std::string& path, uint32_t index) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const bool tiled = TIFFIsTiled(tiff) != 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint64_t at = offsets[index];
    const uint64_t size = counts[index];
    TIFFClose(tiff);
    std::string bytes = readWholeFile(path);
    ASSERT_GE(size, 8u);
    bytes.replace(at + 2, size - 4, size - 4, '\0');
    writeWholeFile(path, bytes);
}

// Pages that the reader decodes (strips, tiles of 256): --salvage keeps every piece that decodes
// and leaves white what a broken one loses, into every output.
TEST_F(OneEngineTest, SalvageKeepsEveryStripAndTileOfATiffThatDecodes) {
    ASSERT_EQ(run({"convert", "page.cal", "page.tif"}).exitStatus, 0);
    ASSERT_EQ(run({"convert", "page.tif", "whole.pbm"}).exitStatus, 0);
    const Pixels whole = readPixels(folder.file("whole.pbm"));
    struct Layout {
        const char* tiffcp;
        uint32_t broken;
        uint32_t left, top, width, rows;  // where the broken piece lies
    };
    const Layout layouts[] = {{"-r 64", 3, 0, 192, 1200, 64},
                              {"-t -w 256 -l 256", 5, 0, 256, 256, 256}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.tiffcp);
        ASSERT_EQ(runShell("cd " + folder.path() + " && tiffcp -c g4 " + layout.tiffcp +
                           " page.tif pieces.tif"),
                  0);
        damagePiece(folder.file("pieces.tif"), layout.broken);
        EXPECT_EQ(run({"convert", "pieces.tif", "refused.pbm"}).exitStatus, 1);
        ToolRun salvaged = run({"convert", "--salvage", "pieces.tif", "salvaged.pbm"});
        ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.err;
        EXPECT_NE(salvaged.err.find("do not decode whole"), std::string::npos) << salvaged.err;
        const Pixels kept = readPixels(folder.file("salvaged.pbm"));
        ASSERT_EQ(kept.height, whole.height);
        int64_t whiteInside = 0;
        for (int32_t y = 0; y < whole.height; ++y) {
            for (int32_t x = 0; x < whole.width; ++x) {
                const bool inside = x >= static_cast<int32_t>(layout.left) &&
                                    x < static_cast<int32_t>(layout.left + layout.width) &&
                                    y >= static_cast<int32_t>(layout.top) &&
                                    y < static_cast<int32_t>(layout.top + layout.rows);
                if (!inside) {
                    ASSERT_EQ(kept.black[y][x], whole.black[y][x]) << x << "," << y;
                } else if (!kept.black[y][x] && whole.black[y][x]) {
                    ++whiteInside;
                }
            }
        }
        EXPECT_GT(whiteInside, 0);
        for (const char* out : {"out.cal", "out.ct2", "out.pdf", "out.tif"}) {
            ASSERT_EQ(run({"convert", "--salvage", "pieces.tif", out}).exitStatus, 0) << out;
        }
        EXPECT_EQ(countDifferences(readPixels(folder.file("out.cal")), kept), 0);
    }
}

// Bytes after the end of a Type 1 stream are no part of the image: a copy of the stream into
// TIFF, PDF or CALS leaves them out and says so.
TEST_F(OneEngineTest, ACopiedStreamEndsWhereItsDataEnds) {
    const std::string page = readWholeFile(folder.file("page.cal"));
    writeWholeFile(folder.file("junk.cal"), page + "JUNK AFTER THE DATA");
    for (const char* out : {"out.tif", "out.pdf", "out.cal"}) {
        SCOPED_TRACE(out);
        ToolRun converted = run({"convert", "junk.cal", out});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        EXPECT_NE(
            converted.err.find("note: 19 bytes after the end of the Group 4 data are left out"),
            std::string::npos)
            << converted.err;
    }
    EXPECT_EQ(readWholeFile(folder.file("out.cal")), page);
    ASSERT_EQ(run({"convert", "page.cal", "plain.tif"}).exitStatus, 0);
    EXPECT_EQ(readWholeFile(folder.file("out.tif")), readWholeFile(folder.file("plain.tif")));
    ToolRun plain = run({"convert", "page.cal", "again.tif"});
    EXPECT_EQ(plain.err.find("left out"), std::string::npos) << plain.err;
}

// Before, damaged code bound for PDF ended in "PDF is written through the exports only".
TEST_F(OneEngineTest, DamagedCodeIntoPdfFailsWithWhereItBreaks) {
    ASSERT_EQ(run({"convert", "page.pbm", "page.tif"}).exitStatus, 0);
    std::string bytes = readWholeFile(folder.file("page.tif"));
    bytes.replace(bytes.size() / 2, 40, std::string(40, '\0'));
    writeWholeFile(folder.file("damaged.tif"), bytes);
    for (const char* input : {"damaged.tif", "cut-page.cal"}) {
        SCOPED_TRACE(input);
        ToolRun converted = run({"convert", input, "out.pdf"});
        EXPECT_EQ(converted.exitStatus, 1);
        EXPECT_NE(converted.err.find(std::string("calstool: ") + input + ": "), std::string::npos)
            << converted.err;
        EXPECT_NE(converted.err.find("the data breaks at row"), std::string::npos) << converted.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.pdf")));
    }
}

// A 14 KB Type 1 file that claims 99999 x 99999 white pixels: its code would only be copied,
// and before, only the decoding outputs held it to --max-pixels.
TEST_F(OneEngineTest, ThePixelLimitHoldsForCopiesAndForCheck) {
    std::string header = readWholeFile(folder.file("page.cal")).substr(0, 2048);
    const std::size_t size = header.find("rpelcnt: ");
    ASSERT_NE(size, std::string::npos);
    header.replace(size + 9, 13, "099999,099999");
    // Every white row codes as one bit (vertical 0); then the end of the block.
    const std::string body = std::string(12499, '\xff') + "\xf8" + std::string("\x00\x10\x01", 3);
    writeWholeFile(folder.file("claims.cal"), header + body);
    for (const char* out : {"out.tif", "out.pdf", "out.cal", "out.ct2", "out.png"}) {
        SCOPED_TRACE(out);
        ToolRun converted = run({"convert", "--max-pixels", "1000000", "claims.cal", out});
        EXPECT_EQ(converted.exitStatus, 1);
        EXPECT_NE(converted.err.find("pixel limit"), std::string::npos) << converted.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file(out)));
    }
    ToolRun checked = run({"check", "--max-pixels", "1000000", "claims.cal"});
    EXPECT_NE(checked.exitStatus, 0);
    EXPECT_NE(checked.out.find("claims.cal: error"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("more than the pixel limit (1000000)"), std::string::npos)
        << checked.out;
}

// The pages of one output are counted together: 3 pages of 1200 x 900 are 3240000 pixels.
TEST_F(OneEngineTest, PagesOfOneOutputCountTogether) {
    for (const char* out : {"all.tif", "all.pdf"}) {
        SCOPED_TRACE(out);
        ToolRun refused = run(
            {"convert", "--max-total-pixels", "3000000", "page.cal", "page.ct2", "page.g4", out});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("pixel limit"), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file(out)));
        ToolRun taken = run(
            {"convert", "--max-total-pixels", "3240000", "page.cal", "page.ct2", "page.g4", out});
        EXPECT_EQ(taken.exitStatus, 0) << taken.err;
    }
}

}  // namespace
