// Group 4 tile files saved and loaded through the entry points with the real file service and
// codec: pixels, size, resolution and orientation come back, and damaged files fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"

namespace {

using namespace platform_tests;

class G4TileRoundTrip : public ::testing::Test {
  protected:
    std::string path() const { return folder_.path("image.g4"); }

    ResultCode save(Bitmap* bitmap) {
        SaveRequest request{};
        const std::string name = path();
        request.fileName = name.c_str();
        request.bitmap = bitmap;
        request.bitsPerPixel = 1;
        request.format = formatG4TileFile;
        return fltSave(&request);
    }

    ResultCode load(OwnedBitmap& bitmap) {
        LoadRequest request{};
        FileInfo info{};
        const std::string name = path();
        request.fileName = name.c_str();
        request.bitmap = bitmap.get();
        request.info = &info;
        return fltLoad(&request);
    }

    ResultCode describe(FileInfo* info) {
        OpenFile file(path(), fileFlagsForLoad, fileModeRead);
        InfoRequest request{};
        request.file = file.handle();
        request.info = info;
        return fltInfo(&request);
    }

    // The table entries of the saved file: flag byte and length of each tile.
    std::vector<std::pair<uint8_t, uint16_t>> tileTable(size_t tileCount) const {
        const std::vector<uint8_t> bytes = readWholeFile(path());
        std::vector<std::pair<uint8_t, uint16_t>> entries;
        for (size_t k = 0; k < tileCount; ++k) {
            const uint8_t* entry = bytes.data() + 128 + 4 * k;
            entries.emplace_back(entry[1], static_cast<uint16_t>(entry[2] | entry[3] << 8));
        }
        return entries;
    }

    // Saves, checks the description, loads, and compares with the original widened to whole
    // bytes (the columns added on the right are white).
    void expectRoundTrip(OwnedBitmap& original) {
        ASSERT_EQ(save(original.get()), resultSuccess);
        const int32_t width = original->width;
        const int32_t loadedWidth = (width + 7) / 8 * 8;

        FileInfo info{};
        ASSERT_EQ(describe(&info), resultSuccess);
        EXPECT_EQ(info.format, formatG4TileFile);
        EXPECT_STREQ(info.name, "CCITT G4");
        EXPECT_EQ(info.width, loadedWidth);
        EXPECT_EQ(info.height, original->height);

        OwnedBitmap loaded;
        ASSERT_EQ(load(loaded), resultSuccess);
        OwnedBitmap expected(loadedWidth, original->height);
        const size_t rowBytes = static_cast<size_t>(std::min(original->stride, expected->stride));
        for (int32_t y = 0; y < original->height; ++y) {
            std::memcpy(expected->pixels + static_cast<size_t>(y) * expected->stride,
                        original->pixels + static_cast<size_t>(y) * original->stride, rowBytes);
        }
        EXPECT_EQ(compareBitmaps(*expected, *loaded), "") << width << " x " << original->height;
    }

    TempFolder folder_;
};

TEST_F(G4TileRoundTrip, RandomImagesOfManySizes) {
    struct Case {
        int32_t width, height;
    };
    // Multiples of 8, and widths that are not, among them remainders of 1 to 7 by 512, which
    // once lost their last tile column.
    const Case cases[] = {{512, 512}, {1600, 1200}, {8, 1},      {2048, 1537}, {1, 1},
                          {7, 3},     {1001, 100},  {1025, 700}, {1031, 513},  {2055, 60}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        OwnedBitmap original(c.width, c.height);
        // Sparse pixels code small; dense noise codes larger than raw and is stored.
        fillRandom(*original.get(), seed, seed % 2 ? 3 : 60);
        ++seed;
        expectRoundTrip(original);
    }
}

// Files of savers that record the width rounded down to whole bytes but lay out the tiles for
// the true width: every pixel in its place, the image read as wide as our own files record it.
TEST_F(G4TileRoundTrip, FilesRecordingTheWidthRoundedDownLoadEveryColumn) {
    std::vector<int32_t> widths = {1025, 1031, 1537, 2049, 4103};
    for (int32_t past = 1; past <= 7; ++past) widths.push_back(512 + past);
    uint32_t seed = 90;
    for (int32_t width : widths) {
        SCOPED_TRACE(width);
        OwnedBitmap original(width, 600);
        ++seed;
        fillRandom(*original.get(), seed, seed % 2 ? 4 : 90);  // coded and stored tiles
        ASSERT_EQ(save(original.get()), resultSuccess);
        std::vector<uint8_t> bytes = readWholeFile(path());
        const int32_t roundedDown = width / 8;
        bytes[6] = static_cast<uint8_t>(roundedDown);
        bytes[7] = static_cast<uint8_t>(roundedDown >> 8);
        writeWholeFile(path(), bytes);

        const int32_t loadedWidth = (width + 7) / 8 * 8;
        FileInfo info{};
        ASSERT_EQ(describe(&info), resultSuccess);
        EXPECT_EQ(info.width, loadedWidth);
        OwnedBitmap loaded;
        ASSERT_EQ(load(loaded), resultSuccess);
        ASSERT_EQ(loaded->width, loadedWidth);
        ASSERT_EQ(loaded->height, 600);
        for (int32_t y = 0; y < 600; ++y) {
            for (int32_t x = 0; x < loadedWidth; ++x) {
                const bool black = x < width && pixelAt(*original, x, y);
                if (pixelAt(*loaded, x, y) != black) {
                    FAIL() << "pixel " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(G4TileRoundTrip, NoiseTilesAreStoredUncompressedAndFlagged) {
    OwnedBitmap original;
    readTiffPage(corpusPath("dither.tif"), original);
    expectRoundTrip(original);
    const auto entries = tileTable(4 * 3);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.first == 0x80; }));
    for (const auto& entry : entries) {
        if (entry.first == 0x80) {
            EXPECT_EQ(entry.second, 32768) << "a stored tile holds 512 rows of 64 bytes";
        }
    }
}

TEST_F(G4TileRoundTrip, LargeCorpusDrawing) {
    OwnedBitmap original;
    readTiffPage(corpusPath("drawing-e.tif"), original);
    ASSERT_EQ(original->width, 13600);
    ASSERT_EQ(original->height, 8800);
    expectRoundTrip(original);  // 27 x 18 tiles, more than the table numbers
}

// The other corpus pages: text pages whose widths (2550, 2479, 3388) are not whole bytes.
TEST_F(G4TileRoundTrip, CorpusPages) {
    for (const char* page :
         {"bzip2-1.tif", "mime-02.tif", "refcard-1.tif", "tasn1-01.tif", "tasn1-02.tif"}) {
        SCOPED_TRACE(page);
        OwnedBitmap original;
        readTiffPage(corpusPath(page), original);
        expectRoundTrip(original);
    }
}

TEST_F(G4TileRoundTrip, ResolutionAndOrientationComeBack) {
    struct Case {
        int32_t resolution, reported;
    };
    const Case cases[] = {{300, 300}, {200, 200}, {0, 200}, {1200, 1200}};
    for (const Case& c : cases) {
        OwnedBitmap original(600, 600);
        original->resolution = c.resolution;
        original->viewPerspective = 3;
        ASSERT_EQ(save(original.get()), resultSuccess);
        EXPECT_EQ(original->viewPerspective, 3);
        FileInfo info{};
        ASSERT_EQ(describe(&info), resultSuccess);
        EXPECT_EQ(info.xResolution, c.reported);
        EXPECT_EQ(info.yResolution, c.reported);
        EXPECT_EQ(info.viewPerspective, 0) << "the saver always writes the upright mark";

        OwnedBitmap loaded;
        ASSERT_EQ(load(loaded), resultSuccess);
        EXPECT_EQ(loaded->resolution, c.reported);
        EXPECT_EQ(loaded->viewPerspective, 0);
    }
}

TEST_F(G4TileRoundTrip, DescriptionAndLoadedBitmapAgreeOnAFileWithoutTheMark) {
    OwnedBitmap original(600, 600);
    ASSERT_EQ(save(original.get()), resultSuccess);
    std::vector<uint8_t> bytes = readWholeFile(path());
    for (uint8_t last : {0x01, 0xFF}) {  // bytes 30 to 33 no longer 68 45 00 00
        bytes[33] = last;
        writeWholeFile(path(), bytes);
        FileInfo info{};
        ASSERT_EQ(describe(&info), resultSuccess);
        OwnedBitmap loaded;
        ASSERT_EQ(load(loaded), resultSuccess);
        EXPECT_EQ(loaded->viewPerspective, 8);
        EXPECT_EQ(info.viewPerspective, loaded->viewPerspective);
    }
}

TEST_F(G4TileRoundTrip, DamagedTileDataFailsInCodec) {
    OwnedBitmap sparse(1024, 1024);  // codes small: every tile is Group 4 coded
    fillRandom(*sparse.get(), 7, 2);
    ASSERT_EQ(save(sparse.get()), resultSuccess);
    const std::vector<uint8_t> coded = readWholeFile(path());
    OwnedBitmap noise(1024, 1024);  // codes larger than raw: every tile is stored
    fillRandom(*noise.get(), 8, 100);
    ASSERT_EQ(save(noise.get()), resultSuccess);
    const std::vector<uint8_t> stored = readWholeFile(path());
    const size_t dataOffset = 128 + 4 * (4 + 4);
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(coded[128 + 4 * k + 1], 0) << "tile " << k << " is coded";
        ASSERT_EQ(stored[128 + 4 * k + 1], 0x80) << "tile " << k << " is stored";
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"coded data ends in the last tile",
                     std::vector<uint8_t>(coded.begin(), coded.end() - 10)});
    cases.push_back({"stored data ends in the last tile",
                     std::vector<uint8_t>(stored.begin(), stored.end() - 10)});
    cases.push_back(
        {"no tile data at all", std::vector<uint8_t>(coded.begin(), coded.begin() + dataOffset)});
    std::vector<uint8_t> beyond = coded;
    beyond[128 + 4 * 3 + 2] = 0xFF;  // the last tile 65535 bytes long, past the end of the file
    beyond[128 + 4 * 3 + 3] = 0xFF;
    cases.push_back({"coded tile reaches beyond the end", beyond});
    std::vector<uint8_t> flagged = coded;
    flagged[128 + 4 * 3 + 1] = 0x80;  // a coded tile taken for raw rows it does not hold
    cases.push_back({"flagged tile shorter than raw rows", flagged});
    // The stored start of the tile data area is used as it stands, however far off it is.
    for (uint32_t dataOffsetField : {0x7FFFFFF0u, 0xFFFFFF00u, 0x00010000u}) {
        std::vector<uint8_t> moved = coded;
        for (int i = 0; i < 4; ++i) {
            moved[8 + static_cast<size_t>(i)] =
                static_cast<uint8_t>(dataOffsetField >> (24 - 8 * i));
        }
        cases.push_back({"tile data area beyond the end", moved});
    }
    std::vector<uint8_t> zeroed = coded;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(dataOffset), zeroed.end(), 0x00);
    cases.push_back({"coded data zeroed", zeroed});

    for (const Case& c : cases) {
        writeWholeFile(path(), c.bytes);
        OwnedBitmap loaded;
        const ResultCode result = load(loaded);
        EXPECT_LT(result, 0) << c.what;
        EXPECT_NE(result, resultReadFailed) << c.what << ": the table itself is whole";
        EXPECT_EQ(loaded->pixels, nullptr) << c.what << ": a failed load leaves no pixels";
    }
}

// A file cut anywhere in its header or tables, or in the tile data, never loads as an image.
TEST_F(G4TileRoundTrip, AFileCutAtAnyByteOfItsHeaderAndTablesFails) {
    OwnedBitmap original(1100, 1300);  // 3 x 3 tiles, some coded and some stored
    fillRandom(*original.get(), 11, 30);
    ASSERT_EQ(save(original.get()), resultSuccess);
    const std::vector<uint8_t> saved = readWholeFile(path());
    const size_t dataOffset = 128 + 4 * (9 + 6);
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= dataOffset + 8; ++cut) cuts.push_back(cut);
    for (size_t cut : {saved.size() / 2, saved.size() - 1}) cuts.push_back(cut);
    for (size_t cut : cuts) {
        writeWholeFile(path(), std::vector<uint8_t>(saved.begin(), saved.begin() + cut));
        OwnedBitmap loaded;
        EXPECT_NE(load(loaded), resultSuccess) << "cut at " << cut;
        EXPECT_EQ(loaded->pixels, nullptr) << "cut at " << cut;
    }
}

TEST_F(G4TileRoundTrip, TruncatedTableFailsInLoader) {
    OwnedBitmap original(1024, 512);
    ASSERT_EQ(save(original.get()), resultSuccess);
    const std::vector<uint8_t> saved = readWholeFile(path());
    writeWholeFile(path(), std::vector<uint8_t>(saved.begin(), saved.begin() + 128 + 5));
    OwnedBitmap loaded;
    EXPECT_EQ(load(loaded), resultReadFailed);
}

}  // namespace
