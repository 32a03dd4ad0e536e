// Saving tiles through the codec service and loading them back, on real files: the layout
// that each tiled container needs, the uncompressed flag, and identical results on any
// number of threads.
#include <gtest/gtest.h>

#include <cstring>

#include "coding/codec_results.h"
#include "coding/tile_pixels.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"

namespace {

using namespace platform_tests;

// What one save leaves behind: its result, the file positions around the call, the arrays it was
// given and the whole file as read back afterwards.
struct SavedTiles {
    int32_t result = 0;
    int32_t start = 0;  // the file position at the call
    int32_t end = 0;    // and after it
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> flags;
    std::vector<uint8_t> file;
};

std::size_t countTiles(const Bitmap& bitmap) {
    // The :: is needed. Inside this namespace the plain name finds the one-argument function,
    // which hides the global one that takes a width and a height.
    return static_cast<std::size_t>(::countTiles(bitmap.width, bitmap.height));
}

// Saves behind `lead` bytes; offsets and flags are asked for only when wanted.
SavedTiles saveTiles(const std::string& name, Bitmap& bitmap, int32_t lead, int32_t gap,
                     bool wantOffsets, bool wantFlags, int32_t threads = 0) {
    SavedTiles saved;
    std::size_t tiles = countTiles(bitmap);
    // The arrays start with marker values, so a test can tell an entry that the save wrote from
    // one that it left alone.
    saved.offsets.assign(tiles, 0xDEADBEEF);
    saved.lengths.assign(tiles, 0xDEADBEEF);
    saved.flags.assign(tiles, 0xAB);
    {
        // The scope around the handle ends before the file is read back below.
        OpenFile file(name, fileFlagsForSave, fileModeWrite);
        std::vector<uint8_t> filler(static_cast<std::size_t>(lead), 0x55);
        fileWrite(file.handle(), filler.data(), lead);
        saved.start = file.position();
        // The tile count stays 0 for a save. The arrays must already have room for one entry per
        // tile, which is why countTiles sizes them above.
        TileLayout layout{tileSize, tileSize, wantOffsets ? saved.offsets.data() : nullptr,
                          saved.lengths.data(), 0};
        SaveRequest request{};
        saved.result = g4SaveTiles(&request, file.handle(), &bitmap, &layout,
                                   wantFlags ? saved.flags.data() : nullptr, gap, 1, 130, threads,
                                   0, 0, 0, 0, 0, 0);
        saved.end = file.position();
    }
    saved.file = readWholeFile(name);
    return saved;
}

// The offsets and lengths come by value because the layout needs writable pointers; the copies
// live until the call returns. With null flags the tiles are read as Group 4 code.
int32_t loadTiles(const std::string& name, int32_t width, int32_t height, int32_t dataOffset,
                  std::vector<uint32_t> offsets, std::vector<uint32_t> lengths, uint8_t* flags,
                  OwnedBitmap& bitmap, int32_t threads = 0) {
    OpenFile file(name, fileFlagsForLoad, fileModeRead);
    StreamDescriptor descriptor{};
    descriptor.format = formatCodecLoad;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.bitsPerPixel = 1;
    descriptor.xResolution = 200;
    descriptor.dataOffset = dataOffset;
    descriptor.flags = 0x1;
    TileLayout layout{tileSize, tileSize, offsets.data(), lengths.data(),
                      static_cast<int32_t>(offsets.size())};
    LoadRequest request{};
    FileInfo info{};
    return g4LoadTiles(&request, file.handle(), &descriptor, &layout, &info, bitmap.get(), 0, 0,
                       threads, flags);
}

// Offsets of tiles that follow one another without gaps, as the tile file's loader finds them.
std::vector<uint32_t> offsetsOfLengths(const std::vector<uint32_t>& lengths) {
    std::vector<uint32_t> offsets;
    // Lengths of 10, 20 and 5 give the offsets 0, 10 and 30. This holds for files saved with a gap
    // of 0; with a gap the offsets must come from the save itself.
    uint32_t running = 0;
    for (uint32_t length : lengths) {
        offsets.push_back(running);
        running += length;
    }
    return offsets;
}

TEST(TileSave, GapsAndOffsetsForTheTiledCalsBody) {
    TempFolder folder;
    std::string name = folder.path("type2.bin");
    OwnedBitmap bitmap(1100, 600);
    fillRandom(*bitmap.get(), 11, 20);
    // The copy is taken before the padding is dirtied, so it is what loading must give back: the
    // same pixels with white padding.
    OwnedBitmap clean(1100, 600);
    std::memcpy(clean->pixels, bitmap->pixels, static_cast<std::size_t>(bitmap->stride) * 600);
    // Garbage in the row padding must not reach the tiles.
    for (int32_t y = 0; y < 600; ++y) {
        // A row has stride * 8 bits, so x runs over the padding alone and no pixel of the image
        // changes.
        for (int32_t x = 1100; x < bitmap->stride * 8; ++x) setPixel(*bitmap.get(), x, y, true);
    }
    SavedTiles saved = saveTiles(name, *bitmap.get(), 100, 6, true, false);
    ASSERT_EQ(saved.result, codecSuccess);
    EXPECT_EQ(saved.start, 100);
    // The gap comes before each tile, the first included, and an offset points behind the gap,
    // counted from the file position at the call. Lengths of 40 and 50 with a gap of 6 would give
    // the offsets 6 and 52.
    uint32_t expectedOffset = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        expectedOffset += 6;
        EXPECT_EQ(saved.offsets[i], expectedOffset) << i;
        // Steps back from the tile's first byte over the 6 bytes of its gap, which must be zeros.
        for (uint32_t g = 1; g <= 6; ++g) EXPECT_EQ(saved.file[100 + expectedOffset - g], 0) << i;
        expectedOffset += saved.lengths[i];
    }
    // No gap follows the last tile: the position and the file both end with its code.
    EXPECT_EQ(saved.end, 100 + static_cast<int32_t>(expectedOffset));
    EXPECT_EQ(saved.file.size(), static_cast<std::size_t>(saved.end));
    OwnedBitmap loaded;
    ASSERT_EQ(loadTiles(name, 1100, 600, 100, saved.offsets, saved.lengths, nullptr, loaded),
              codecSuccess);
    EXPECT_EQ(compareBitmaps(*clean, *loaded), "");
    EXPECT_EQ(loaded->viewPerspective, 0);
    EXPECT_EQ(loaded->resolution, 200);
}

TEST(TileSave, TilesWithLongCodeAreStoredUncompressedWhenFlagsCanRecordIt) {
    TempFolder folder;
    std::string name = folder.path("g4tiles.bin");
    // Three tiles: noise, white, and a few lines.
    OwnedBitmap bitmap(1536, 512);
    OwnedBitmap noise(512, 512);
    // Black with a chance of one half is a hard case for Group 4, which codes the changes of
    // colour along a row; the code comes out longer than the plain rows.
    fillRandom(*noise.get(), 3, 128);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) setPixel(*bitmap.get(), x, y, pixelAt(*noise, x, y));
        // Draws six vertical lines, at x = 1024, 1124 and so on to 1524, all in the third tile.
        // The second tile, from 512 to 1023, stays white.
        for (int32_t x = 1024; x < 1536; x += 100) setPixel(*bitmap.get(), x, y, true);
    }
    SavedTiles saved = saveTiles(name, *bitmap.get(), 136, 0, false, true);
    ASSERT_EQ(saved.result, codecSuccess);
    // Just the noise is stored as plain rows; the white tile and the lines are shorter as code.
    EXPECT_EQ(saved.flags, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(saved.lengths[0], tileBytes);
    EXPECT_LT(saved.lengths[1], 200u);
    EXPECT_EQ(saved.offsets, std::vector<uint32_t>(3, 0xDEADBEEF));  // not asked for
    // A direct comparison works because a bitmap 512 pixels wide has rows as long as those of a
    // tile, so its memory is laid out as the stored tile is.
    EXPECT_EQ(std::memcmp(saved.file.data() + 136, noise->pixels, tileBytes), 0);
    EXPECT_EQ(saved.end,
              136 + static_cast<int32_t>(saved.lengths[0] + saved.lengths[1] + saved.lengths[2]));
    OwnedBitmap loaded;
    // No offsets were saved, so they are rebuilt from the lengths, which the gap of 0 allows.
    ASSERT_EQ(loadTiles(name, 1536, 512, 136, offsetsOfLengths(saved.lengths), saved.lengths,
                        saved.flags.data(), loaded),
              codecSuccess);
    EXPECT_EQ(compareBitmaps(*bitmap, *loaded), "");

    // Without flags the same tile keeps its Group 4 code, however long.
    SavedTiles coded = saveTiles(name, *bitmap.get(), 0, 0, false, false);
    ASSERT_EQ(coded.result, codecSuccess);
    // The code is longer than the plain rows, so a reader of such tiles cannot take tileBytes as
    // the upper bound of a length.
    EXPECT_GT(coded.lengths[0], tileBytes);
    // The call got a null pointer for the flags, so the array keeps its marker values.
    EXPECT_EQ(coded.flags, std::vector<uint8_t>(3, 0xAB));
    OwnedBitmap decoded;
    ASSERT_EQ(loadTiles(name, 1536, 512, 0, offsetsOfLengths(coded.lengths), coded.lengths, nullptr,
                        decoded),
              codecSuccess);
    EXPECT_EQ(compareBitmaps(*bitmap, *decoded), "");
}

TEST(TileSave, ALargeDrawingGivesTheSameFileAndImageOnOneThreadAndOnAll) {
    TempFolder folder;
    OwnedBitmap page;
    readTiffPage(corpusPath("drawing-e.tif"), page);
    // Makes sure that the drawing still splits into many tiles; with a few, the threads would have
    // little chance to finish out of order.
    ASSERT_EQ(countTiles(*page), 486u);
    SavedTiles one = saveTiles(folder.path("one.bin"), *page.get(), 0, 0, false, true, 1);
    SavedTiles all = saveTiles(folder.path("all.bin"), *page.get(), 0, 0, false, true, 0);
    ASSERT_EQ(one.result, codecSuccess);
    ASSERT_EQ(all.result, codecSuccess);
    // Lengths and flags are compared apart from the bytes, so a failure shows whether the coding
    // of a tile differs or just its place in the file.
    EXPECT_EQ(one.lengths, all.lengths);
    EXPECT_EQ(one.flags, all.flags);
    EXPECT_TRUE(one.file == all.file);
    for (int32_t threads : {1, 0}) {
        OwnedBitmap loaded;
        // Loading one of the two files is enough, as the check above requires them to be the same
        // byte for byte.
        ASSERT_EQ(loadTiles(folder.path("all.bin"), page->width, page->height, 0,
                            offsetsOfLengths(all.lengths), all.lengths, all.flags.data(), loaded,
                            threads),
                  codecSuccess);
        EXPECT_EQ(compareBitmaps(*page, *loaded), "") << threads << " threads";
    }
}

TEST(TileLoadDamage, TheFirstDamagedTileInTileOrderGivesTheResultOnAnyNumberOfThreads) {
    TempFolder folder;
    std::string name = folder.path("damaged.bin");
    OwnedBitmap bitmap(1024, 1024);
    fillRandom(*bitmap.get(), 9, 20);
    // With nothing in front of the tiles, the saved offsets can index the bytes of the file
    // directly, as the damage below does.
    SavedTiles saved = saveTiles(name, *bitmap.get(), 0, 6, true, false);
    ASSERT_EQ(saved.result, codecSuccess);
    struct Case {
        const char* what;
        bool invalidTile1, shortTile3;
        int32_t result;
    };
    const Case cases[] = {
        {"no code in tile 1", true, false, codecInvalidCode},
        {"tile 3 cut short", false, true, codecDataEndedEarly},
        {"both: tile 1 comes first", true, true, codecInvalidCode},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact file and lengths, so the damage of one case does not
        // carry over into the next.
        std::vector<uint8_t> bytes = saved.file;
        std::vector<uint32_t> lengths = saved.lengths;
        // Zero bits hold no code until an end of line, which Group 4 data never has.
        if (c.invalidTile1) std::memset(bytes.data() + saved.offsets[1], 0, lengths[1]);
        // Only the length shrinks. The bytes are still in the file, so the read succeeds and it is
        // the decoder that runs out of data.
        if (c.shortTile3) lengths[3] = 3;
        writeWholeFile(name, bytes);
        // With several threads tile 3 may fail before tile 1 has been decoded, yet the result must
        // be that of tile 1. Eight threads are also more than the 4 tiles can occupy.
        for (int32_t threads : {1, 4, 8}) {
            OwnedBitmap loaded;
            EXPECT_EQ(
                loadTiles(name, 1024, 1024, 0, saved.offsets, lengths, nullptr, loaded, threads),
                c.result)
                << c.what << ", " << threads << " threads";
            EXPECT_EQ(loaded->pixels, nullptr);
        }
    }
}

TEST(TileSave, Failures) {
    TempFolder folder;
    std::string name = folder.path("out.bin");
    writeWholeFile(name, {});
    OwnedBitmap bitmap(600, 600);
    fillRandom(*bitmap.get(), 5, 30);
    OwnedBitmap empty;
    // 600 x 600 takes 2 x 2 tiles, hence 4 lengths here and 4 flags below.
    std::vector<uint32_t> lengths(4);
    OpenFile writable(name, fileFlagsForSave, fileModeWrite);
    OpenFile readOnly(name, fileFlagsForLoad, fileModeRead);
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the error first
    // appears when data is written.
    OpenFile full("/dev/full", fileFlagsForSave, fileModeWrite);  // a disk with no room left
    // Without a valid handle the disk-full cases could fail for another reason and still look
    // right.
    ASSERT_GE(full.handle(), 0);
    SaveRequest request{};
    // None of the three layouts asks for offsets, which a save does not require.
    TileLayout layout{tileSize, tileSize, nullptr, lengths.data(), 0};
    TileLayout noLengths{tileSize, tileSize, nullptr, nullptr, 0};
    TileLayout smallTiles{256, 256, nullptr, lengths.data(), 0};
    // With flags the tiles are written while others are still being coded.
    std::vector<uint8_t> flags(4);
    struct Case {
        const char* what;
        int32_t file;
        Bitmap* bitmap;
        TileLayout* layout;
        uint8_t* flags;
        int32_t gap, bitsPerPixel, result;
    };
    // The cases with bad arguments use the writable file, so that the argument is what is wrong;
    // the codecShortWrite cases pair good arguments with a file that cannot take the data.
    const Case cases[] = {
        {"2 bits per pixel", writable.handle(), bitmap.get(), &layout, nullptr, 0, 2,
         codecBadArguments},
        {"no pixels", writable.handle(), empty.get(), &layout, nullptr, 0, 1, codecBadArguments},
        {"no bitmap", writable.handle(), nullptr, &layout, nullptr, 0, 1, codecBadArguments},
        {"no layout", writable.handle(), bitmap.get(), nullptr, nullptr, 0, 1, codecBadArguments},
        {"no lengths", writable.handle(), bitmap.get(), &noLengths, nullptr, 0, 1,
         codecBadArguments},
        {"tiles not 512", writable.handle(), bitmap.get(), &smallTiles, nullptr, 0, 1,
         codecBadArguments},
        {"negative gap", writable.handle(), bitmap.get(), &layout, nullptr, -6, 1,
         codecBadArguments},
        {"file not writable", readOnly.handle(), bitmap.get(), &layout, nullptr, 6, 1,
         codecShortWrite},
        {"disk full", full.handle(), bitmap.get(), &layout, nullptr, 0, 1, codecShortWrite},
        {"file not writable, with flags", readOnly.handle(), bitmap.get(), &layout, flags.data(), 0,
         1, codecShortWrite},
        {"disk full, with flags", full.handle(), bitmap.get(), &layout, flags.data(), 6, 1,
         codecShortWrite},
    };
    for (const Case& c : cases) {
        // A failed write must give the same result on four threads as on one, even if other tiles
        // are still being coded when it happens.
        for (int32_t threads : {1, 4}) {
            EXPECT_EQ(g4SaveTiles(&request, c.file, c.bitmap, c.layout, c.flags, c.gap,
                                  c.bitsPerPixel, 130, threads, 0, 0, 0, 0, 0, 0),
                      c.result)
                << c.what << ", " << threads << " threads";
        }
    }
}

}  // namespace
