// The saver: the file it lays out around the codec's tiles, and what each failure leaves.
#include "g4tile/g4tile_saver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/host_loads.h"
#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_header.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/support/handle_calls.h"

namespace {

using doubles::CodecOperation;
using doubles::Fault;
using doubles::FileOperation;

// One four-byte entry of the tile table, as the tests read it back from the file. Equality
// compares all three fields, so a whole table can be checked against an expected vector in one
// step.
struct TableEntry {
    uint8_t tileNumber;
    uint8_t entryFlag;
    uint16_t tileLength;
    bool operator==(const TableEntry& other) const {
        return tileNumber == other.tileNumber && entryFlag == other.entryFlag &&
               tileLength == other.tileLength;
    }
};

// The file, codec and memory doubles are shared by the whole process, so SetUp has to clear them
// before each test. Tests that run several cases in a loop call SetUp again for the same reason:
// otherwise faults, scripted lengths and recorded calls of one case would leak into the next.
class G4TileSaver : public ::testing::Test {
  protected:
    void SetUp() override {
        doubles::files().reset();
        doubles::codec().reset();
        doubles::memory().reset();
        // Replaces the whole request, so the bitmap pointer and the other fields must be set again
        // after this line.
        request_ = SaveRequest{};
        request_.bitmap = &bitmap_;
        request_.bitsPerPixel = 1;
        request_.format = 129;
        // Three different values, so that a swapped or dropped one shows in the list of values the
        // codec receives.
        request_.saveParam1 = 0x1111;
        request_.saveParam2 = 0x2222;
        request_.saveParam3 = 0x3333;
        bitmap_.viewPerspective = 3;
    }

    // Runs one save and checks, for successes and failures alike, that working memory is given
    // back and that the file stays open for its owner. Faults and codec scripts must be set after
    // SetUp and before this call, because the save happens here.
    ResultCode save(int32_t width, int32_t height, int32_t resolution = 300) {
        bitmap_.width = width;
        bitmap_.height = height;
        bitmap_.resolution = resolution;
        file_ = doubles::files().open("out.g4", 0x8302, 0x80);
        const ResultCode result = saveG4TileFile(&request_, file_);
        EXPECT_EQ(doubles::memory().outstanding(), 0) << "working memory left behind";
        EXPECT_TRUE(doubles::files().isOpen(file_)) << "the saver must not close the file";
        return result;
    }

    const std::vector<uint8_t>& written() const { return doubles::files().contents("out.g4"); }

    // Entry k stands at 128 + 4 * k: tile number, flag, then the length with its low byte first.
    // The bytes are read through a plain pointer, so the caller must know that the file holds at
    // least 128 + 4 * tileCount bytes.
    std::vector<TableEntry> tileTable(size_t tileCount) const {
        std::vector<TableEntry> entries;
        for (size_t k = 0; k < tileCount; ++k) {
            const uint8_t* entry = written().data() + 128 + 4 * k;
            entries.push_back({entry[0], entry[1], loadLittle16(entry + 2)});
        }
        return entries;
    }

    // Checks bytes from `from` up to but not including `to`. Because at() throws past the end, a
    // file that is too short fails the test instead of passing it.
    bool allZero(size_t from, size_t to) const {
        for (size_t at = from; at < to; ++at) {
            if (written().at(at) != 0) return false;
        }
        return true;
    }

    Bitmap bitmap_{};
    SaveRequest request_{};
    int32_t file_ = -1;
};

// 1600 x 1200 needs 4 tiles across and 3 down, 12 in all. The three scripted lengths repeat over
// them four times, so the data takes 4 * 600 = 2400 bytes and the file 2600.
TEST_F(G4TileSaver, LaysOutWorkedExampleAroundCodecTiles) {
    doubles::codec().tileLengthsToWrite({100, 200, 300});
    doubles::codec().tileFlagsToReport({0, 1});
    ASSERT_EQ(save(1600, 1200), resultSuccess);

    // The 12 tiles follow the tables from byte 200, one after another.
    ASSERT_EQ(written().size(), 200u + 4 * (100 + 200 + 300));
    EXPECT_EQ(written()[7], 0x00);  // 1600 / 8 = 200 = 0x00C8
    EXPECT_EQ(written()[6], 0xC8);
    std::vector<TableEntry> expected;
    // Flags alternate and lengths run in threes: tile 4 is expected as number 4, flag 0, length
    // 200, and tile 5 as flag 0x80, length 300. A reported flag of 1 is stored as 0x80.
    for (uint8_t k = 0; k < 12; ++k) {
        expected.push_back(
            {k, static_cast<uint8_t>(k % 2 ? 0x80 : 0), static_cast<uint16_t>(100 * (k % 3 + 1))});
    }
    EXPECT_EQ(tileTable(12), expected);
    // The tile table ends at 128 + 12 * 4 = 176, and the second table takes the remaining 24 bytes
    // up to the data.
    EXPECT_TRUE(allZero(176, 200)) << "the second table is reserved as zeros";
    EXPECT_EQ(written()[200], 0xC0);

    ASSERT_EQ(doubles::codec().calls().size(), 1u);
    const doubles::CodecCall& call = doubles::codec().calls().front();
    EXPECT_EQ(call.operation, CodecOperation::saveTiles);
    EXPECT_EQ(call.request, &request_);
    EXPECT_EQ(call.file, file_);
    // The codec writes from the current position, so both tables must already be reserved when it
    // is called.
    EXPECT_EQ(call.filePosition, 200);
    EXPECT_EQ(call.bitmap, &bitmap_);
    EXPECT_EQ(call.bitmapViewPerspective, 3) << "the bitmap is handed over unchanged";
    EXPECT_EQ(call.layout.tileWidth, 512);
    EXPECT_EQ(call.layout.tileHeight, 512);
    // On saving, the layout gives only the tile size; where the tiles end up is not known until
    // the codec has written them.
    EXPECT_EQ(call.layout.tileOffsets, nullptr);
    EXPECT_EQ(call.layout.tileCount, 0);
    EXPECT_TRUE(call.tileFlagsGiven);
    // Gap, bits per pixel, format, the three host values, four zeros.
    EXPECT_EQ(call.values, (std::vector<int32_t>{0, 1, 129, 0x1111, 0x2222, 0x3333, 0, 0, 0, 0}));
    EXPECT_EQ(bitmap_.viewPerspective, 3);

    // The table is reserved in one write, then written entry by entry after one seek to 128;
    // last of all the header's first byte, held back until then, is written at 0.
    const std::vector<doubles::FileCall>& calls = doubles::files().calls();
    std::vector<int32_t> writeSizes;
    std::vector<int32_t> seeks;
    for (const doubles::FileCall& fileCall : calls) {
        // Tile data starts at 200, so this condition keeps the saver's own writes and leaves out
        // the codec's.
        if (fileCall.operation == FileOperation::write && fileCall.positionBefore < 200) {
            writeSizes.push_back(fileCall.count);
        }
        // Only seeks measured from the start of the file are collected; their count is the target
        // position.
        if (fileCall.operation == FileOperation::seek && fileCall.origin == 0) {
            seeks.push_back(fileCall.count);
        }
    }
    EXPECT_EQ(seeks, (std::vector<int32_t>{128, 0}));
    // 41 + 87 bytes make the 128-byte header, 48 and 24 reserve the two tables, then come twelve
    // entries of 4 bytes and the single held-back byte.
    std::vector<int32_t> expectedSizes = {41, 87, 48, 24};
    expectedSizes.insert(expectedSizes.end(), 12, 4);
    expectedSizes.push_back(1);
    EXPECT_EQ(writeSizes, expectedSizes);
    EXPECT_EQ(calls.back().operation, FileOperation::write);
    EXPECT_EQ(calls.back().positionBefore, 0);
    EXPECT_EQ(written()[0], 0x80);
}

// The cases stand on both sides of the limit: 12 x 21 = 252 tiles are numbered 0 to 251, while
// with 11 x 23 = 253 or 16 x 16 = 256 tiles each entry has the number 0.
TEST_F(G4TileSaver, NumbersTilesOnlyUpTo252) {
    struct Case {
        int32_t width, height;
        size_t tileCount;
        bool numbered;
    };
    const Case cases[] = {
        {6144, 10752, 252, true}, {5632, 11776, 253, false}, {8192, 8192, 256, false}};
    for (const Case& c : cases) {
        SetUp();
        doubles::codec().tileLengthsToWrite({3});
        ASSERT_EQ(save(c.width, c.height), resultSuccess);
        const std::vector<TableEntry> entries = tileTable(c.tileCount);
        for (size_t k = 0; k < c.tileCount; ++k) {
            const uint8_t number = c.numbered ? static_cast<uint8_t>(k) : 0;
            ASSERT_EQ(entries[k], (TableEntry{number, 0, 3}))
                << c.tileCount << " tiles, entry " << k;
        }
        // Bytes 8 to 11 hold the data offset with the high byte first, unlike the lengths in the
        // table. For 252 tiles it is 128 + 4 * 258 = 1160, and with 3 bytes per tile the file ends
        // at 1916.
        const uint32_t dataOffset = loadBig32(written().data() + 8);
        EXPECT_EQ(dataOffset, 128 + 4 * (c.tileCount + 6));
        EXPECT_EQ(written().size(), dataOffset + 3 * c.tileCount);
        EXPECT_EQ(doubles::codec().calls().front().filePosition, dataOffset);
    }
}

// 2560 x 512 gives five tiles, one for each scripted flag. 0x7F would become 0 if the saver merely
// masked out the top bit, and 0xFF would stay 0xFF if it copied the flag.
TEST_F(G4TileSaver, RecordsAnyNonzeroFlagAs0x80) {
    doubles::codec().tileFlagsToReport({0, 1, 0x7F, 0xFF, 0x80});
    ASSERT_EQ(save(2560, 512), resultSuccess);
    std::vector<uint8_t> flags;
    for (const TableEntry& entry : tileTable(5)) flags.push_back(entry.entryFlag);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0x80, 0x80, 0x80, 0x80}));
}

// A codec result above zero counts as success, not just 1, and the caller gets resultSuccess
// rather than the codec's own value. The length 10 is what the codec double writes when no lengths
// are scripted.
TEST_F(G4TileSaver, PositiveCodecResultCompletesFile) {
    doubles::codec().willReturn(CodecOperation::saveTiles, 2);
    EXPECT_EQ(save(512, 512, 200), resultSuccess);
    EXPECT_EQ(tileTable(1), (std::vector<TableEntry>{{0, 0, 10}}));
}

TEST_F(G4TileSaver, FailuresLeaveWhatWasWritten) {
    // Writes are counted across saver and codec: 1 to 4 lay out header and tables, 5 to 16 are the
    // codec's tiles, 17 to 28 the table entries, and 29 is the first header byte. Adding a write
    // to the saver shifts these numbers.
    struct Case {
        const char* what;
        FileOperation operation;
        int32_t occurrence;  // 0: no file fault
        // Which memory request fails, counted from 1; 0 lets them all succeed. The lengths are
        // requested before the flags, both after the header is written and before the tables are
        // reserved.
        int32_t failingMemory;
        // Zero and negative results both mean failure, and the saver returns them unchanged.
        int32_t codecResult;
        ResultCode expected;
        // A short write stores one byte less than asked: 41 gives 40, and the table reservation
        // ends at 128 + 48 - 1 = 175. Later faults leave 320, because entries and the first byte
        // overwrite space already in the file.
        size_t fileSize;
        bool codecCalled;
    };
    // 1600 x 1200 has 12 tiles of 10 bytes: 128 header, 48 table, 24 second table, 120 data.
    const Case cases[] = {
        {"41 header bytes", FileOperation::write, 1, 0, 1, resultWriteFailed, 40, false},
        {"87 zero bytes", FileOperation::write, 2, 0, 1, resultWriteFailed, 127, false},
        {"tile lengths", FileOperation::write, 0, 1, 1, resultNoMemory, 128, false},
        {"tile flags", FileOperation::write, 0, 2, 1, resultNoMemory, 128, false},
        {"tile table reservation", FileOperation::write, 3, 0, 1, resultWriteFailed, 175, false},
        {"second table reservation", FileOperation::write, 4, 0, 1, resultWriteFailed, 199, false},
        {"codec fails", FileOperation::write, 0, 0, 0, 0, 200, true},
        {"codec fails negative", FileOperation::write, 0, 0, -112, -112, 200, true},
        {"first table entry", FileOperation::write, 4 + 12 + 1, 0, 1, resultWriteFailed, 320, true},
        {"last table entry", FileOperation::write, 4 + 12 + 12, 0, 1, resultWriteFailed, 320, true},
        {"first header byte", FileOperation::write, 4 + 12 + 12 + 1, 0, 1, resultWriteFailed, 320,
         true},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.occurrence) doubles::files().injectFault(c.operation, c.occurrence, Fault::short_);
        if (c.failingMemory) doubles::memory().failRequest(c.failingMemory);
        doubles::codec().willReturn(CodecOperation::saveTiles, c.codecResult);
        EXPECT_EQ(save(1600, 1200), c.expected) << c.what;
        EXPECT_EQ(written().size(), c.fileSize) << c.what;
        EXPECT_EQ(doubles::codec().calls().size(), c.codecCalled ? 1u : 0u) << c.what;
        // Until the save is complete the header kind is 0: the file is no tile file yet.
        if (!written().empty()) {
            EXPECT_EQ(written()[0], 0) << c.what;
        }
    }
}

// The table is filled in only after the codec succeeds, so both reserved tables still hold their
// zeros.
TEST_F(G4TileSaver, CodecFailureLeavesTableUnfilled) {
    doubles::codec().willReturn(CodecOperation::saveTiles, -3);
    EXPECT_EQ(save(1600, 1200), -3);
    EXPECT_TRUE(allZero(128, 200));
}

// The last entry's bytes should be 0B 00 05 01. The short write stops before the 01, and the zero
// from the reservation remains there, so the length reads back as 0x0005.
TEST_F(G4TileSaver, LastEntryShortLeavesEarlierEntries) {
    doubles::codec().tileLengthsToWrite({0x0105});
    doubles::files().injectFault(FileOperation::write, 4 + 12 + 12, Fault::short_);
    EXPECT_EQ(save(1600, 1200), resultWriteFailed);
    const std::vector<TableEntry> entries = tileTable(12);
    EXPECT_EQ(entries[10], (TableEntry{10, 0, 0x0105}));
    EXPECT_EQ(entries[11], (TableEntry{11, 0, 0x0005})) << "three of its four bytes were written";
}

// Width is stored in whole bytes: 65529 pixels round up to 8192 bytes, or 65536 pixels, which is
// refused, while 65528 still fits. Zero and negative sides are refused as well.
TEST_F(G4TileSaver, RefusesBitmapsTheHeaderCannotDescribe) {
    struct Case {
        int32_t width, height;
    };
    const Case cases[] = {{65529, 100}, {65536, 100}, {100, 65536}, {0, 100},
                          {100, 0},     {-2000, 100}, {100, -1}};
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(save(c.width, c.height), resultNotSupported) << c.width << " x " << c.height;
        EXPECT_TRUE(written().empty());
        // An empty file alone could also come from a failed write; this shows that none was
        // attempted.
        EXPECT_EQ(doubles::files().countCalls(FileOperation::write), 0);
        EXPECT_TRUE(doubles::codec().calls().empty());
    }
}

// Both sides round up to 128 tiles, giving 16384 entries and, with one byte per tile, a file of
// 82072 bytes.
TEST_F(G4TileSaver, SavesLargestDescribableBitmap) {
    doubles::codec().tileLengthsToWrite({1});
    ASSERT_EQ(save(65528, 65535), resultSuccess);
    EXPECT_EQ(written().size(), 128u + 4 * (16384 + 6) + 16384);
}

// A table entry has 16 bits for the length, so 65535 is the longest tile and 65536 would wrap to
// 0. The lengths are known only once the codec has written the tiles, so the refusal comes after
// the data but before any table entry.
TEST_F(G4TileSaver, RefusesTileLongerThanTableEntryHolds) {
    doubles::codec().tileLengthsToWrite({65535, 65536});
    EXPECT_EQ(save(1024, 512), resultNotSupported);
    EXPECT_TRUE(allZero(128, 128 + 8)) << "no table with a wrong length is written";

    SetUp();
    doubles::codec().tileLengthsToWrite({65535});
    ASSERT_EQ(save(1024, 512), resultSuccess);
    EXPECT_EQ(tileTable(2), (std::vector<TableEntry>{{0, 0, 65535}, {1, 0, 65535}}));
}

// A width whose remainder by 512 is 1 to 7 used to lose a tile column on loading.
TEST_F(G4TileSaver, OddWidthLoadsBackWithEveryTileColumn) {
    // 1025 x 600 needs 3 columns and 2 rows. The third column holds a single pixel, which is the
    // case that depends on rounding up.
    doubles::codec().tileLengthsToWrite({5, 6, 7});
    ASSERT_EQ(save(1025, 600), resultSuccess);
    EXPECT_EQ(loadLittle16(written().data() + 6), 129) << "1025 pixels take 129 bytes";

    // A copy, because written() only refers to the double's own storage and the next step adds a
    // file there.
    const std::vector<uint8_t> saved = written();
    doubles::files().put("in.g4", saved);
    const int32_t file = doubles::files().open("in.g4", 0x8000, 0x100);
    G4TileHeaderValues header;
    ASSERT_EQ(parseG4TileHeader(saved.data(), &header), resultSuccess);
    Bitmap target{};
    LoadRequest load{};
    load.bitmap = &target;
    ASSERT_EQ(loadG4TileFile(&load, header, file), resultSuccess);
    // The double was not reset after the save, so its first call is still the save and the last
    // one is the load.
    const doubles::CodecCall& call = doubles::codec().calls().back();
    // The header knows the width only in bytes, so 129 bytes come back as 1032 pixels, which still
    // take three columns.
    EXPECT_EQ(call.descriptor.width, 1032);
    EXPECT_EQ(call.layout.tileCount, 6);
    EXPECT_EQ(call.tileLengths, (std::vector<uint32_t>{5, 6, 7, 5, 6, 7}));
    // Each offset is the sum of the lengths before it, counted from the start of the tile data: 5
    // + 6 = 11, then 11 + 7 = 18.
    EXPECT_EQ(call.tileOffsets, (std::vector<uint32_t>{0, 5, 11, 18, 23, 29}));
    EXPECT_EQ(call.descriptor.dataOffset, 128 + 4 * (6 + 4));
}

}  // namespace
