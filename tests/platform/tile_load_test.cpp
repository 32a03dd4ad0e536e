// Loading tiles that are stored uncompressed: placement, clipping, flags and failures, on
// real files.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "coding/codec_results.h"
#include "coding/tile_pixels.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"

namespace {

using namespace platform_tests;

// Tile number t has black exactly where (x + 3y + 5t) % 11 == 0, x and y within the tile.
bool tilePattern(int32_t tile, int32_t x, int32_t y) {
    return (x + 3 * y + 5 * tile) % 11 == 0;
}

// Packs the pattern at 1 bit per pixel, a set bit being black and the leftmost pixel the top bit:
// x = 10 sets 0x20 in the second byte of its row.
std::vector<uint8_t> storedTile(int32_t tile) {
    std::vector<uint8_t> rows(tileBytes, 0);
    for (int32_t y = 0; y < tileSize; ++y) {
        for (int32_t x = 0; x < tileSize; ++x) {
            if (tilePattern(tile, x, y))
                rows[y * tileRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return rows;
}

// A file with `lead` bytes of filler, then the given tiles in reverse order, so that every
// offset matters.
struct TileFile {
    std::vector<uint8_t> bytes;
    // Counted from the end of the filler, not from the start of the file; the loader gets the
    // filler's length separately, as dataOffset.
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
    // A 1 says that the tile holds plain rows instead of Group 4 code.
    std::vector<uint8_t> flags;
};

TileFile storedTiles(int32_t count, int32_t lead) {
    TileFile file;
    file.bytes.assign(static_cast<std::size_t>(lead), 0xEE);
    file.offsets.resize(count);
    file.lengths.assign(count, static_cast<uint32_t>(tileBytes));
    file.flags.assign(count, 1);
    // The last tile is written first. With 6 tiles, tile 5 gets offset 0 and tile 0 gets 5 *
    // tileBytes, so reading the tiles in file order would put them in the wrong places.
    for (int32_t tile = count - 1; tile >= 0; --tile) {
        file.offsets[tile] = static_cast<uint32_t>(file.bytes.size() - lead);
        std::vector<uint8_t> rows = storedTile(tile);
        file.bytes.insert(file.bytes.end(), rows.begin(), rows.end());
    }
    return file;
}

class TileLoad : public ::testing::Test {
  protected:
    // Writes the tiles to a real file and loads them back through g4LoadTiles. A tileCount of -1
    // means one tile per offset; a test passes its own count to make the layout disagree with the
    // image.
    int32_t load(const TileFile& contents, int32_t width, int32_t height, int32_t lead,
                 OwnedBitmap& bitmap, int32_t threads = 0, int32_t pixelLimit = 0,
                 int32_t tileCount = -1) {
        std::string name = folder_.path("tiles.bin");
        writeWholeFile(name, contents.bytes);
        OpenFile file(name, fileFlagsForLoad, fileModeRead);
        StreamDescriptor descriptor{};
        descriptor.format = formatCodecLoad;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.bitsPerPixel = 1;
        descriptor.xResolution = 400;
        descriptor.dataOffset = lead;
        descriptor.flags = 0x20;
        // The layout needs writable pointers, because saving fills in the same kind of record. The
        // const contents cannot lend its arrays, so the fixture keeps copies that outlive the
        // call.
        offsets_ = contents.offsets;
        lengths_ = contents.lengths;
        flags_ = contents.flags;
        TileLayout layout{tileSize, tileSize, offsets_.data(), lengths_.data(),
                          tileCount >= 0 ? tileCount : static_cast<int32_t>(offsets_.size())};
        LoadRequest request{};
        FileInfo info{};
        return g4LoadTiles(&request, file.handle(), &descriptor, &layout, &info, bitmap.get(),
                           pixelLimit, 0, threads, flags_.data());
    }

    TempFolder folder_;
    std::vector<uint32_t> offsets_;
    std::vector<uint32_t> lengths_;
    std::vector<uint8_t> flags_;
};

TEST_F(TileLoad, StoredTilesGoLeftToRightThenDownAndAreClippedToTheImage) {
    // 3 x 2 tiles; the last column and row are partly outside, and the width ends inside a byte.
    const int32_t width = 1100;
    const int32_t height = 600;
    // With 37 bytes of filler, an offset taken from the start of the file would begin 37 bytes too
    // early and show up as shifted pixels.
    TileFile contents = storedTiles(6, 37);
    for (int32_t threads : {1, 4}) {
        OwnedBitmap bitmap;
        ASSERT_EQ(load(contents, width, height, 37, bitmap, threads), codecSuccess);
        OwnedBitmap expected(width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // The image is 3 tiles across, since 1100 / 512 rounds up to 3. Pixel (1050, 520)
                // is therefore in tile 1 * 3 + 2 = 5, at (26, 8) within it.
                int32_t tile = (y / tileSize) * 3 + x / tileSize;
                setPixel(*expected.get(), x, y, tilePattern(tile, x % tileSize, y % tileSize));
            }
        }
        EXPECT_EQ(compareBitmaps(*expected, *bitmap), "") << threads << " threads";
        EXPECT_EQ(bitmap->resolution, 400);
        EXPECT_EQ(bitmap->viewPerspective, 8);
    }
}

TEST_F(TileLoad, ATileWithoutDataStaysWhite) {
    TileFile contents = storedTiles(4, 0);
    // Tile 2 is the left tile of the second row. Its offset, flag and bytes stay as they were, so
    // the zero length alone must keep it white.
    contents.lengths[2] = 0;
    OwnedBitmap bitmap;
    ASSERT_EQ(load(contents, 1024, 1024, 0, bitmap), codecSuccess);
    for (int32_t y = 512; y < 1024; ++y) {
        for (int32_t x = 0; x < 512; ++x) ASSERT_FALSE(pixelAt(*bitmap, x, y)) << x << ", " << y;
    }
    EXPECT_TRUE(pixelAt(*bitmap, 512 + 7, 512));  // tile 3 at (7, 0): (7 + 15) % 11 == 0
}

TEST_F(TileLoad, EveryByteIsWrittenWhenTheRowsReuseBlackMemory) {
    // The tiles fill the bitmap without it being cleared first. Rows of the size just released,
    // all black, come back from the allocator: the empty tile, the bits past the width and the
    // row padding must all end up white.
    const int32_t width = 1100;
    const int32_t height = 600;
    TileFile contents = storedTiles(6, 0);
    contents.lengths[0] = 0;
    OwnedBitmap expected(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t tile = (y / tileSize) * 3 + x / tileSize;
            // Tile 0 is the one whose length was set to 0, so it is white here whatever its
            // pattern says.
            setPixel(*expected.get(), x, y,
                     tile != 0 && tilePattern(tile, x % tileSize, y % tileSize));
        }
    }
    for (int32_t threads : {1, 3}) {
        {
            // The inner scope releases these rows before the load allocates its own. If they lived
            // any longer, their memory could not be reused and the test would prove nothing.
            OwnedBitmap used(width, height);
            std::memset(used->pixels, 0xFF, static_cast<std::size_t>(used->stride) * height);
        }
        OwnedBitmap bitmap;
        ASSERT_EQ(load(contents, width, height, 0, bitmap, threads), codecSuccess);
        // The comparison covers the padding too, so black left over past x = 1099 fails here.
        EXPECT_EQ(compareBitmaps(*expected, *bitmap), "") << threads << " threads";
    }
}

TEST_F(TileLoad, FailuresLeaveNoPixels) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing. Each one
        // changes a fresh set of tiles, so damage does not add up.
        void (*damage)(TileFile&);
        int32_t result;
    };
    // Tile 0 is stored last, so dropping the final byte cuts tile 0, not tile 3. The offset
    // 0xFFFFFF00 would become -256 in a signed 32-bit position and must not be taken for a place
    // near the data. The shortened tile 3 still has its bytes in the file, which is why the result
    // is codecDataEndedEarly and not codecShortRead.
    const Case cases[] = {
        {"file ends inside the last tile", [](TileFile& f) { f.bytes.resize(f.bytes.size() - 1); },
         codecShortRead},
        {"offset past the end", [](TileFile& f) { f.offsets[1] = 1u << 30; }, codecShortRead},
        {"offset past 32-bit positions", [](TileFile& f) { f.offsets[1] = 0xFFFFFF00u; },
         codecShortRead},
        {"stored tile shorter than its rows", [](TileFile& f) { f.lengths[3] = tileBytes - 1; },
         codecDataEndedEarly},
    };
    for (const Case& c : cases) {
        TileFile contents = storedTiles(4, 10);
        c.damage(contents);
        OwnedBitmap bitmap;
        EXPECT_EQ(load(contents, 1024, 1024, 10, bitmap), c.result) << c.what;
        // Tiles that did load before the failure must not reach the caller as a partial image.
        EXPECT_EQ(bitmap->pixels, nullptr) << c.what;
    }
}

TEST_F(TileLoad, RefusesLayoutsThatDoNotFitTheImage) {
    TileFile contents = storedTiles(4, 0);
    OwnedBitmap bitmap;
    // 1024 x 1024 takes 2 x 2 = 4 tiles, so a layout of 3 leaves one without an entry.
    EXPECT_EQ(load(contents, 1024, 1024, 0, bitmap, 0, 0, 3), codecBadArguments);
    // The 1025th row opens a third row of tiles, which makes 6 tiles where the layout has 4.
    EXPECT_EQ(load(contents, 1024, 1025, 0, bitmap, 0, 0, 4), codecBadArguments);
    EXPECT_EQ(bitmap->pixels, nullptr);
}

TEST_F(TileLoad, SizeLimitsComeBeforeAnyAllocation) {
    TileFile contents = storedTiles(1, 0);
    struct Case {
        int32_t width, height, pixelLimit, result;
    };
    // The limit is inclusive: 512 * 512 = 262144 pixels pass a limit of that number and fail one
    // lower. A limit of 0 selects the default. 99999 x 99999 is 9999800001 pixels, more than 32
    // bits hold, and INT32_MAX columns would need 4194304 tiles, a count that overflows if 511 is
    // added to the width in 32 bits to round up.
    const Case cases[] = {
        {0, 512, 0, codecBadArguments},
        {512, -1, 0, codecBadArguments},
        {99999, 99999, 0, codecImageTooLarge},  // above the default limit
        {512, 512, 512 * 512 - 1, codecImageTooLarge},
        {512, 512, 512 * 512, codecSuccess},
        {INT32_MAX, 1, 0, codecBadArguments},  // within the limit, but the layout has 1 tile
    };
    for (const Case& c : cases) {
        OwnedBitmap bitmap;
        EXPECT_EQ(load(contents, c.width, c.height, 0, bitmap, 0, c.pixelLimit, 1), c.result)
            << c.width << " x " << c.height << " limit " << c.pixelLimit;
    }
}

TEST(TileLoadArguments, NullRecordsAreRefused) {
    OwnedBitmap bitmap;
    StreamDescriptor descriptor{};
    // A plausible size, so that the calls below are not refused for an empty image.
    descriptor.width = descriptor.height = 512;
    uint32_t entries[1] = {0};
    TileLayout layout{tileSize, tileSize, entries, entries, 1};
    EXPECT_EQ(g4LoadTiles(nullptr, -1, nullptr, &layout, nullptr, bitmap.get(), 0, 0, 0, nullptr),
              codecBadArguments);
    EXPECT_EQ(
        g4LoadTiles(nullptr, -1, &descriptor, nullptr, nullptr, bitmap.get(), 0, 0, 0, nullptr),
        codecBadArguments);
    EXPECT_EQ(g4LoadTiles(nullptr, -1, &descriptor, &layout, nullptr, nullptr, 0, 0, 0, nullptr),
              codecBadArguments);
    // Saving accepts a layout without offsets, but loading cannot find the tiles without them.
    layout.tileOffsets = nullptr;
    EXPECT_EQ(
        g4LoadTiles(nullptr, -1, &descriptor, &layout, nullptr, bitmap.get(), 0, 0, 0, nullptr),
        codecBadArguments);
}

}  // namespace
