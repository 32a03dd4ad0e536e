// Saved Group 4 tile files read the way another program would: the header and the tile table
// are taken apart here from the raw bytes, and every coded tile is decoded by libtiff, so a
// fault that our loader and codec share cannot hide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"
#include "tests/support/tiff_oracle.h"

namespace {

using namespace platform_tests;

constexpr int32_t side = 512;
constexpr size_t tileRowBytes = side / 8;
constexpr size_t storedTileBytes = tileRowBytes * side;

uint32_t little16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8;
}
uint32_t big32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes.at(at)) << 24 | bytes.at(at + 1) << 16 |
           bytes.at(at + 2) << 8 | bytes.at(at + 3);
}

// One 512 x 512 Group 4 stream as libtiff decodes it; empty when libtiff refuses it.
std::vector<uint8_t> decodeWithLibtiff(const uint8_t* code, size_t length) {
    oracle::Image image;
    if (!oracle::libtiffDecode(std::vector<uint8_t>(code, code + length), side, side, image)) {
        return {};
    }
    return image.pixels;
}

// The pixels of the tile at (column, row) of the image, white beyond its edges.
std::vector<uint8_t> tileOf(const Bitmap& image, int32_t column, int32_t row) {
    std::vector<uint8_t> tile(storedTileBytes, 0);
    for (int32_t y = 0; y < side && row * side + y < image.height; ++y) {
        for (int32_t x = 0; x < side && column * side + x < image.width; ++x) {
            if (pixelAt(image, column * side + x, row * side + y)) {
                tile[static_cast<size_t>(y) * tileRowBytes + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return tile;
}

class G4TileForeignReader : public ::testing::Test {
  protected:
    std::vector<uint8_t> save(Bitmap* bitmap) {
        SaveRequest request{};
        const std::string name = folder_.path("image.g4");
        request.fileName = name.c_str();
        request.bitmap = bitmap;
        request.bitsPerPixel = 1;
        request.format = formatG4TileFile;
        EXPECT_EQ(fltSave(&request), resultSuccess);
        return readWholeFile(name);
    }

    // Walks the saved file as its layout describes it: tiles in index order, across then
    // down, each following the one before it from the start of the tile data area.
    void expectTilesHoldImage(const Bitmap& image, const std::vector<uint8_t>& file) {
        const int32_t across = (image.width + side - 1) / side;
        const int32_t down = (image.height + side - 1) / side;
        const size_t tiles = static_cast<size_t>(across * down);
        ASSERT_EQ(little16(file, 6) * 8, static_cast<uint32_t>((image.width + 7) / 8 * 8));
        ASSERT_EQ(little16(file, 4), static_cast<uint32_t>(image.height));
        size_t at = big32(file, 8);
        ASSERT_EQ(at, 128 + 4 * (tiles + file.at(26)));
        for (size_t k = 0; k < tiles; ++k) {
            SCOPED_TRACE(testing::Message() << "tile " << k);
            const size_t entry = 128 + 4 * k;
            EXPECT_EQ(file.at(entry), tiles <= 252 ? k : 0);
            const size_t length = little16(file, entry + 2);
            ASSERT_LE(at + length, file.size());
            const std::vector<uint8_t> expected =
                tileOf(image, static_cast<int32_t>(k % static_cast<size_t>(across)),
                       static_cast<int32_t>(k / static_cast<size_t>(across)));
            if (file.at(entry + 1) == 0x80) {
                ASSERT_EQ(length, storedTileBytes);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + at));
            } else {
                EXPECT_EQ(decodeWithLibtiff(file.data() + at, length), expected);
            }
            at += length;
        }
        EXPECT_EQ(at, file.size()) << "nothing follows the last tile";
    }

    TempFolder folder_;
};

TEST_F(G4TileForeignReader, CorpusPagesDecodeTileByTile) {
    // refcard-1 ends in a partly covered byte; dither has stored tiles among coded ones.
    for (const char* page : {"refcard-1.tif", "dither.tif"}) {
        SCOPED_TRACE(page);
        OwnedBitmap original;
        readTiffPage(corpusPath(page), original);
        expectTilesHoldImage(*original, save(original.get()));
    }
}

TEST_F(G4TileForeignReader, OddSizesDecodeTileByTile) {
    // A last tile column of 1 to 7 pixels, and one row of tiles 1 pixel high.
    OwnedBitmap original(1029, 513);
    fillRandom(*original.get(), 11, 4);
    expectTilesHoldImage(*original, save(original.get()));
}

}  // namespace
