// Saving a Type 2 file: the container around the tiles the codec writes, and its completion.
#include "oda/cals_tiled_saver.h"

#include <gtest/gtest.h>

#include "host/file_service.h"
#include "host/orientation.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/oda/oda_written_fixtures.h"
#include "tests/support/handle_calls.h"

namespace {

using doubles::CodecOperation;
using doubles::FileOperation;
using odafixtures::Bytes;

// One save against the doubles. The tests build it first, then script the codec, memory or file
// faults, then call run and look at the fields it filled.
struct Saving {
    Bitmap bitmap{};
    SaveRequest request{};
    ResultCode result = 0;
    Bytes bytes;
    int64_t endPosition = -1;

    Saving(int32_t width, int32_t height, ViewPerspective viewPerspective = 3) {
        odafixtures::putOnly("unused", {});
        bitmap.width = width;
        bitmap.height = height;
        bitmap.resolution = 300;
        bitmap.viewPerspective = viewPerspective;
        // The request points at this object's own bitmap, so a copied Saving would still refer to
        // the bitmap of the first one.
        request.bitmap = &bitmap;
        request.bitsPerPixel = 1;
        request.format = 130;
        // Three different values make a swap on the way to the codec visible.
        request.saveParam1 = 31;
        request.saveParam2 = 32;
        request.saveParam3 = 33;
    }
    void run() {
        int32_t file = doubles::files().open("out.cal", fileFlagsForSave, fileModeWrite);
        result = saveCalsTiled(&request, file);
        // Contents and position are taken while the handle is still open, since both are looked up
        // by handle.
        bytes = doubles::files().contentsOf(file);
        endPosition = doubles::files().positionOf(file);
        doubles::files().close(file);
    }
};

uint32_t bigEndianAt(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

TEST(CalsTiledSaver, WritesTheExampleFileAndCompletesIt) {
    Saving saving(2550, 3300);
    // The lengths repeat over the tiles: 300, 17, 4000, 300 and so on through all 35.
    doubles::codec().tileLengthsToWrite({300, 17, 4000});
    saving.run();
    ASSERT_EQ(saving.result, resultSuccess);
    const Bytes& file = saving.bytes;

    const doubles::CodecCall& call = doubles::codec().calls().at(0);
    EXPECT_EQ(call.operation, CodecOperation::saveTiles);
    EXPECT_EQ(call.filePosition, 2520) << "the tile start";
    EXPECT_EQ(call.request, &saving.request);
    // The codec must get the caller's own request and bitmap, not copies.
    EXPECT_EQ(call.bitmap, &saving.bitmap);
    // The perspective is 0 only for the time of the codec call; the next line checks that the
    // caller's 3 is back.
    EXPECT_EQ(call.bitmapViewPerspective, 0);
    EXPECT_EQ(saving.bitmap.viewPerspective, 3);
    EXPECT_EQ(call.layout.tileWidth, 512);
    EXPECT_EQ(call.layout.tileHeight, 512);
    EXPECT_EQ(call.layout.tileCount, 0);
    EXPECT_FALSE(call.tileFlagsGiven);
    // The second to sixth values are the request's bits per pixel, format and three save
    // parameters.
    EXPECT_EQ(call.values, (std::vector<int32_t>{6, 1, 130, 31, 32, 33, 0, 0, 0, 0}));

    // The 35 tiles hold 47804 coded bytes and 210 bytes of headers, so this is 48014 and the [3]
    // length is 48187.
    uint32_t tilesBytes = static_cast<uint32_t>(file.size()) - 2520;
    EXPECT_EQ(bigEndianAt(file, 2048 + 295), 173 + tilesBytes) << "the [3] element's length";
    EXPECT_EQ(Bytes(file.begin() + 2514, file.begin() + 2516), Bytes({0x30, 0x84}));
    EXPECT_EQ(bigEndianAt(file, 2516), tilesBytes);
    size_t at = 2520;
    for (size_t tile = 0; tile < 35; ++tile) {
        uint32_t length = std::vector<uint32_t>{300, 17, 4000}[tile % 3];
        ASSERT_EQ(Bytes(file.begin() + at, file.begin() + at + 2), Bytes({0x04, 0x84})) << tile;
        ASSERT_EQ(bigEndianAt(file, at + 2), length) << tile;
        // The first coded byte of each tile tells the tiles apart and shows that filling in the
        // headers did not overwrite the data behind them.
        ASSERT_EQ(file[at + 6], 0xC0 + tile) << tile;
        at += 6 + length;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(saving.endPosition, 2520) << "the file stands at the tile start";
    EXPECT_EQ(doubles::memory().outstanding(), 0);
}

TEST(CalsTiledSaver, TwoSavesOfDifferentSizesEachGetTheirOwnBody) {
    // The saves follow each other in one process, so sizes left over from an earlier one would
    // show in the next. The widths need 1, 2 and 2 tiles.
    for (int32_t width : {1, 513, 1024}) {
        Saving saving(width, 1);
        saving.run();
        ASSERT_EQ(saving.result, resultSuccess);
        uint32_t tiles = static_cast<uint32_t>((width + 511) / 512);
        EXPECT_EQ(bigEndianAt(saving.bytes, 2048 + 21), static_cast<uint32_t>(width));
        EXPECT_EQ(bigEndianAt(saving.bytes, 2347 + 58), 3 * tiles);
        // Sixteen bytes a tile are the 6-byte header and the 10 bytes the scripted codec writes
        // here. Width 513 gives 2415 + 6 + 32 = 2453.
        EXPECT_EQ(saving.bytes.size(), 2415 + 3 * tiles + tiles * 16);
    }
}

TEST(CalsTiledSaver, ARefusedHeaderLeavesTheBitmapAlone) {
    Saving saving(2550, 3300, 6);
    saving.run();
    EXPECT_EQ(saving.result, resultNotSupported);
    // The text header is 16 records in 2048 bytes, 128 each, so seven records were written before
    // the refusal.
    EXPECT_EQ(saving.bytes.size(), 896u);
    EXPECT_TRUE(doubles::codec().calls().empty());
    EXPECT_EQ(saving.bitmap.viewPerspective, 6);
    EXPECT_EQ(doubles::memory().requests(), 0);
}

TEST(CalsTiledSaver, CodecResults) {
    struct Case {
        int32_t codec;
        ResultCode result;
    };
    // A positive codec result becomes resultSuccess, while 0 and -4 reach the caller unchanged.
    for (Case c : {Case{2, resultSuccess}, Case{0, 0}, Case{-4, -4}}) {
        Saving saving(1024, 512, 5);
        doubles::codec().willReturn(CodecOperation::saveTiles, c.codec);
        saving.run();
        EXPECT_EQ(saving.result, c.result) << c.codec;
        // The perspective must be put back after a failed codec call too.
        EXPECT_EQ(saving.bitmap.viewPerspective, 5);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
        // A failed codec leaves both lengths open; the tile sequence header stands at 2415.
        bool completed = c.result == resultSuccess;
        EXPECT_EQ(bigEndianAt(saving.bytes, 2048 + 295) != 0, completed) << c.codec;
        EXPECT_EQ(bigEndianAt(saving.bytes, 2415 + 2) != 0, completed) << c.codec;
    }
}

TEST(CalsTiledSaver, NoMemoryForTheLayoutArrays) {
    // Request 1 is the tile index of the header's tail, 2 and 3 are the layout arrays.
    for (int32_t failing : {2, 3}) {
        Saving saving(1024, 1024);
        // Both failures must look the same from outside; the second also requires that the first
        // array is released.
        doubles::memory().failRequest(failing);
        saving.run();
        EXPECT_EQ(saving.result, resultNoMemory);
        // Four tiles make a 12-byte index. The open tile sequence header is missing, so the arrays
        // are requested before it is written.
        EXPECT_EQ(saving.bytes.size(), 2409u + 12u) << "everything up to the tile index";
        EXPECT_TRUE(doubles::codec().calls().empty());
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

TEST(CalsTiledSaver, ShortWritesAfterTheHeaderStopTheSave) {
    // Writes: 16 records, the document and raster preambles, the tile index (19), the open
    // tile sequence header (20), the codec's 4 tiles (21 to 24), then the completion pass: the
    // tile headers (25 to 28), the [3] length (29) and the tile sequence header (30).
    struct Case {
        int32_t failingWrite;
        int32_t headersFilled;
        bool rasterLengthFilled;
    };
    // Write 25 breaks the first tile header and 27 the third, leaving two complete. Write 29
    // breaks the [3] length after all four headers, and 30 comes when only the sequence length is
    // left.
    for (Case c : {Case{20, 0, false}, Case{25, 0, false}, Case{27, 2, false}, Case{29, 4, false},
                   Case{30, 4, true}}) {
        Saving saving(1024, 1024);
        doubles::codec().tileLengthsToWrite({50});
        doubles::files().injectFault(FileOperation::write, c.failingWrite, doubles::Fault::short_);
        saving.run();
        EXPECT_EQ(saving.result, resultWriteFailed) << c.failingWrite;
        EXPECT_EQ(doubles::memory().outstanding(), 0);
        EXPECT_EQ(saving.bitmap.viewPerspective, 3);
        // The header is cut short before any tile exists, so the offsets below would lie past the
        // end of the bytes.
        if (c.failingWrite == 20) {
            EXPECT_TRUE(doubles::codec().calls().empty());
            continue;
        }
        for (int32_t tile = 0; tile < 4; ++tile) {
            // The tile sequence header starts at 2421, and each tile takes 6 + 50 = 56 bytes.
            size_t at = 2421 + 6 + static_cast<size_t>(tile) * 56;
            bool filled = saving.bytes[at] == 0x04 && bigEndianAt(saving.bytes, at + 2) == 50;
            EXPECT_EQ(filled, tile < c.headersFilled) << c.failingWrite << " tile " << tile;
        }
        // The full sum is 304, or 00 00 01 30. A short write that loses the last byte leaves 00 00
        // 01 00, which is not zero, so the check has to compare the whole value.
        EXPECT_EQ(bigEndianAt(saving.bytes, 2048 + 295) == 62 + 12 + 6 + 4 * 56,
                  c.rasterLengthFilled);
        // The length would be 224, which sits wholly in the last byte. When write 30 loses that
        // byte, the field still reads 0.
        EXPECT_EQ(bigEndianAt(saving.bytes, 2423), 0u) << "the tile sequence length stays open";
    }
}

}  // namespace
