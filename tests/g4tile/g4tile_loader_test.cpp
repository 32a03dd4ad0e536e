// The loader's walk over the tile table, the descriptor and layout it hands to the codec, and
// its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/host_loads.h"
#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/support/handle_calls.h"

namespace {

using doubles::CodecOperation;
using doubles::FileOperation;

// The four bytes of a table entry in file order. The length is stored low byte first and cannot
// exceed 65535.
struct Entry {
    uint8_t tileNumber;
    uint8_t entryFlag;
    uint16_t tileLength;
};

// A tile file as an older or foreign writer may have made it: the header, the given table
// entries and `tail` bytes of tile data.
struct TileFileLayout {
    // The defaults describe an image of two tiles, but nothing derives the entries from the size,
    // so each test must supply as many as its width and height call for.
    uint16_t width = 1024;  // pixels, a multiple of 8
    uint16_t height = 512;
    uint8_t secondTableCount = 2;
    uint32_t dataOffset = 0;  // 0: behind the tables
    uint32_t orientationMark = 0x4568;
    // The raw bytes as stored, low byte first: 2C 01 is 0x012C = 300.
    uint8_t resolution[2] = {0x2C, 0x01};
    std::vector<Entry> entries;
};

// Ends the file behind the second table without any tile data, which is enough because the
// scripted codec stands in for decoding. Fields not set here stay 0. The table end field is one of
// them, so the parse finds no sign of an extra tile column and keeps the width given.
std::vector<uint8_t> buildTileFile(const TileFileLayout& layout) {
    std::vector<uint8_t> bytes(128, 0);
    storeLittle32(&bytes[atHeaderKind], 128);
    storeLittle16(&bytes[atHeight], layout.height);
    storeLittle16(&bytes[atWidth], static_cast<uint16_t>(layout.width / 8));
    // Follows the number of entries given and not the image size, so a test can also describe a
    // table that does not fit its image.
    const uint32_t tableEnd = static_cast<uint32_t>(128 + 4 * layout.entries.size());
    storeBig32(&bytes[atDataOffset],
               layout.dataOffset ? layout.dataOffset : tableEnd + 4 * layout.secondTableCount);
    bytes[atSecondTableCount] = layout.secondTableCount;
    storeBig16(&bytes[atHeaderFlag], 1);
    storeLittle32(&bytes[atOrientationMark], layout.orientationMark);
    bytes[atTableKind] = 4;
    bytes[atResolution] = layout.resolution[0];
    bytes[atResolution + 1] = layout.resolution[1];
    for (const Entry& entry : layout.entries) {
        bytes.push_back(entry.tileNumber);
        bytes.push_back(entry.entryFlag);
        bytes.push_back(static_cast<uint8_t>(entry.tileLength));
        bytes.push_back(static_cast<uint8_t>(entry.tileLength >> 8));
    }
    // The second table is only zeros, as the loader tests need its size but not its contents.
    bytes.resize(bytes.size() + 4 * layout.secondTableCount, 0);
    return bytes;
}

// Entries numbered as given, each `length` bytes long without flag.
std::vector<Entry> entriesNumbered(const std::vector<uint8_t>& numbers, uint16_t length = 10) {
    std::vector<Entry> entries;
    for (uint8_t number : numbers) entries.push_back({number, 0, length});
    return entries;
}

class G4TileLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        doubles::files().reset();
        doubles::codec().reset();
        doubles::memory().reset();
        // Three different values, so that parameters handed on in the wrong order show up in the
        // codec call.
        bitmap_.bitmapParam = 0x5151;
        request_.bitmap = &bitmap_;
        request_.info = &info_;
        request_.loadParam1 = 0x1111;
        request_.loadParam2 = 0x2222;
    }

    // Opens the file, checks its header as fltLoad does and runs the loader.
    ResultCode load(const std::vector<uint8_t>& contents) {
        doubles::files().put("in.g4", contents);
        file_ = doubles::files().open("in.g4", 0x8000, 0x100);
        G4TileHeaderValues header{};
        std::vector<uint8_t> start(contents);
        // The parse needs a whole header in memory even when the file under test is shorter. Only
        // this copy is filled up; the loader still meets the short file.
        start.resize(g4TileHeaderBytes, 0);
        EXPECT_EQ(parseG4TileHeader(start.data(), &header), resultSuccess);
        // Taken after the open, so that the tests can tell the loader's own file calls from those
        // made here.
        callsBefore_ = doubles::files().calls().size();
        const ResultCode result = loadG4TileFile(&request_, header, file_);
        // Checked on each load, failed ones included, so every early return of the loader has to
        // release its working memory and leave the file open for the caller.
        EXPECT_EQ(doubles::memory().outstanding(), 0) << "working memory left behind";
        EXPECT_TRUE(doubles::files().isOpen(file_)) << "the loader must not close the file";
        return result;
    }
    ResultCode load(const TileFileLayout& layout) { return load(buildTileFile(layout)); }

    // Use it only after a load that reached the codec: the expectation does not stop the test, and
    // front() needs at least one call.
    const doubles::CodecCall& onlyCodecCall() const {
        EXPECT_EQ(doubles::codec().calls().size(), 1u);
        return doubles::codec().calls().front();
    }

    Bitmap bitmap_{};
    FileInfo info_{};
    LoadRequest request_{};
    int32_t file_ = -1;
    size_t callsBefore_ = 0;
};

TEST_F(G4TileLoader, HandsCodecTheDescriptorLayoutAndRequestValues) {
    TileFileLayout layout;  // 1024 x 512: two tiles
    layout.entries = std::vector<Entry>{{0, 0, 100}, {1, 0x80, 50}};
    ASSERT_EQ(load(layout), resultSuccess);

    const doubles::CodecCall& call = onlyCodecCall();
    EXPECT_EQ(call.operation, CodecOperation::loadTiles);
    EXPECT_EQ(call.request, &request_);
    EXPECT_EQ(call.file, file_);
    EXPECT_EQ(call.info, &info_);
    EXPECT_EQ(call.bitmap, &bitmap_);
    // The order is first load parameter, bitmap parameter, second load parameter.
    EXPECT_EQ(call.values, (std::vector<int32_t>{0x1111, 0x5151, 0x2222}));

    const StreamDescriptor& descriptor = call.descriptor;
    EXPECT_EQ(descriptor.format, 70);
    EXPECT_EQ(descriptor.width, 1024);
    EXPECT_EQ(descriptor.height, 512);
    EXPECT_EQ(descriptor.bitsPerPixel, 1);
    EXPECT_EQ(descriptor.xResolution, 300);
    EXPECT_EQ(descriptor.yResolution, 300);
    // Two tile entries and two second table entries of 4 bytes each put the data at 128 + 16 =
    // 144.
    EXPECT_EQ(descriptor.dataOffset, 128 + 4 * (2 + 2));
    EXPECT_EQ(descriptor.flags, 0x1u);
    EXPECT_EQ(std::vector<uint8_t>(descriptor.zero, descriptor.zero + sizeof descriptor.zero),
              std::vector<uint8_t>(sizeof descriptor.zero, 0));

    EXPECT_EQ(call.layout.tileWidth, 512);
    EXPECT_EQ(call.layout.tileHeight, 512);
    EXPECT_EQ(call.layout.tileCount, 2);
    // Offsets count from the start of the tile data area, not of the file: the second tile starts
    // at 100, where the first one ends. The entry flag 0x80 reaches the codec as 1.
    EXPECT_EQ(call.tileOffsets, (std::vector<uint32_t>{0, 100}));
    EXPECT_EQ(call.tileLengths, (std::vector<uint32_t>{100, 50}));
    ASSERT_TRUE(call.tileFlagsGiven);
    EXPECT_EQ(call.tileFlags, (std::vector<uint8_t>{0, 1}));

    // One seek to the table, then one 4-byte read per entry (the scripted codec's own call to
    // learn the position comes last).
    const std::vector<doubles::FileCall>& calls = doubles::files().calls();
    // One seek, two reads and the codec's own call make four, so any further file access by the
    // loader fails here.
    ASSERT_EQ(calls.size(), callsBefore_ + 4);
    EXPECT_EQ(calls[callsBefore_].operation, FileOperation::seek);
    EXPECT_EQ(calls[callsBefore_].count, 128);
    EXPECT_EQ(calls[callsBefore_].origin, 0);
    for (size_t i = callsBefore_ + 1; i < callsBefore_ + 3; ++i) {
        EXPECT_EQ(calls[i].operation, FileOperation::read);
        EXPECT_EQ(calls[i].count, 4);
    }
}

TEST_F(G4TileLoader, OrientationAndResolutionFromHeader) {
    struct Case {
        uint32_t mark;
        uint8_t resolution[2];
        uint32_t flags;
        int32_t resolutionRead;
    };
    // The mark is compared in all 32 bits, since 0x01004568 has the right lower half and still
    // yields flag 0x20. The resolution bytes 58 02 are 0x0258 = 600, and 0 becomes 200.
    const Case cases[] = {
        {0x4568, {0, 0}, 0x1, 200},
        {0x01004568, {0xC8, 0}, 0x20, 200},  // bytes 68 45 00 01: no mark
        {0, {0x58, 0x02}, 0x20, 600},
    };
    for (const Case& c : cases) {
        SetUp();
        TileFileLayout layout;
        layout.orientationMark = c.mark;
        layout.resolution[0] = c.resolution[0];
        layout.resolution[1] = c.resolution[1];
        layout.entries = entriesNumbered({0, 1});
        ASSERT_EQ(load(layout), resultSuccess);
        EXPECT_EQ(onlyCodecCall().descriptor.flags, c.flags) << std::hex << c.mark;
        EXPECT_EQ(onlyCodecCall().descriptor.xResolution, c.resolutionRead);
        EXPECT_EQ(onlyCodecCall().descriptor.yResolution, c.resolutionRead);
    }
}

TEST_F(G4TileLoader, PlacesEntriesBySlotRules) {
    struct Case {
        const char* what;
        uint16_t width, height;
        std::vector<uint8_t> numbers;
        // Indexed by the entry's place in the table, with the slot that holds it after the whole
        // table is read.
        std::vector<int32_t> slotOfEntry;  // -1: the entry is overwritten later
    };
    // As long as only zeros have been read, entry k goes to slot k. The first other number
    // switches to numbered placing for the rest of the table, and from then on a 0 really means
    // slot 0. A taken slot n sends the entry to n + 256 if that slot exists and is free; otherwise
    // the entry replaces the one in slot n.
    std::vector<Case> cases = {
        {"numbered by index", 2048, 512, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"numbered by position", 2048, 512, {0, 0, 0, 0}, {0, 1, 2, 3}},
        {"a number switches to numbered, a later 0 replaces slot 0",
         2048,
         512,
         {0, 0, 3, 0},
         {-1, 1, 3, 0}},
        {"numbered out of order", 1536, 512, {2, 0, 1}, {2, 0, 1}},
    };
    // 600 tiles numbered by index modulo 256: relocation fills 256 to 511; entry 512 finds
    // slots 0 and 256 taken and replaces slot 0, as entries 513 to 599 replace theirs.
    Case modulo{"numbered modulo 256", 12288, 12800, {}, {}};
    // 12288 x 12800 is 24 x 25 = 600 tiles. The numbers wrap at 256 because an entry has one byte
    // for them.
    for (int i = 0; i < 600; ++i) {
        modulo.numbers.push_back(static_cast<uint8_t>(i % 256));
        modulo.slotOfEntry.push_back(i < 512 ? i : i - 512);
    }
    // Entries 512 to 599 take over slots 0 to 87, so the first 88 entries are lost.
    for (int i = 0; i < 88; ++i) modulo.slotOfEntry[static_cast<size_t>(i)] = -1;
    cases.push_back(modulo);
    // 260 tiles: a repeated 3 moves to 259, the last slot; a repeated 4 cannot move to 260,
    // one past the end, and replaces slot 4, so slot 259 is filled and 258 stays empty.
    Case lastSlot{"relocation up to the last slot only", 10240, 6656, {}, {}};
    // 10240 x 6656 is 20 x 13 = 260 tiles, so 259 is the highest slot. Entry 4 gets -1 because the
    // last entry, also numbered 4, replaces it.
    for (int i = 0; i < 256; ++i) {
        lastSlot.numbers.push_back(static_cast<uint8_t>(i));
        lastSlot.slotOfEntry.push_back(i == 4 ? -1 : i);
    }
    lastSlot.numbers.insert(lastSlot.numbers.end(), {0, 1, 3, 4});
    lastSlot.slotOfEntry.insert(lastSlot.slotOfEntry.end(), {256, 257, 259, 4});
    cases.push_back(lastSlot);

    for (const Case& c : cases) {
        SetUp();
        TileFileLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        // Entry k is k + 1 bytes long, so each slot tells which entry filled it.
        for (size_t k = 0; k < c.numbers.size(); ++k) {
            layout.entries.push_back({c.numbers[k], 0, static_cast<uint16_t>(k + 1)});
        }
        ASSERT_EQ(load(layout), resultSuccess) << c.what;
        const doubles::CodecCall& call = onlyCodecCall();
        const size_t tileCount = c.numbers.size();
        ASSERT_EQ(call.tileLengths.size(), tileCount) << c.what;
        // Slots that no entry fills keep length 0 and offset 0, and the loader must report them
        // so.
        std::vector<uint32_t> expectedLengths(tileCount, 0);
        std::vector<uint32_t> expectedOffsets(tileCount, 0);
        uint32_t offset = 0;
        // The offset advances for overwritten entries too, since their bytes still lie in the
        // file. For the numbers 0, 0, 3, 0 the lengths 1, 2, 3, 4 start at 0, 1, 3 and 6, and slot
        // 0 ends up with length 4 at offset 6.
        for (size_t k = 0; k < tileCount; ++k) {
            if (c.slotOfEntry[k] >= 0) {
                expectedLengths[static_cast<size_t>(c.slotOfEntry[k])] =
                    static_cast<uint32_t>(k + 1);
                expectedOffsets[static_cast<size_t>(c.slotOfEntry[k])] = offset;
            }
            offset += static_cast<uint32_t>(k + 1);
        }
        EXPECT_EQ(call.tileLengths, expectedLengths) << c.what;
        EXPECT_EQ(call.tileOffsets, expectedOffsets) << c.what;
    }
}

TEST_F(G4TileLoader, EmptySlotStaysEmptyAndOffsetsFollowTableOrder) {
    TileFileLayout layout;
    layout.width = 2048;
    layout.entries = std::vector<Entry>{{0, 0x80, 100}, {0, 0x80, 50}, {3, 0x80, 70}, {0, 0, 30}};
    ASSERT_EQ(load(layout), resultSuccess);
    const doubles::CodecCall& call = onlyCodecCall();
    // The entries start at 0, 100, 150 and 220. The last one replaces the first in slot 0 and
    // brings its offset, length and flag with it, so the flag there falls back to 0.
    EXPECT_EQ(call.tileOffsets, (std::vector<uint32_t>{220, 100, 0, 150}));
    EXPECT_EQ(call.tileLengths, (std::vector<uint32_t>{30, 50, 0, 70}));
    EXPECT_EQ(call.tileFlags, (std::vector<uint8_t>{0, 1, 0, 1}));
}

TEST_F(G4TileLoader, OnlyEntryFlag0x80MarksTile) {
    TileFileLayout layout;
    layout.width = 2048;
    // The flag byte is compared as a whole and not tested for its top bit: 0x81 and 0xFF contain
    // 0x80 and still leave the tile unmarked.
    layout.entries = std::vector<Entry>{{0, 0x80, 1}, {1, 0x81, 1}, {2, 0x01, 1}, {3, 0xFF, 1}};
    ASSERT_EQ(load(layout), resultSuccess);
    EXPECT_EQ(onlyCodecCall().tileFlags, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(G4TileLoader, SecondTableCountZeroPutsDataBehindTileTable) {
    struct Case {
        uint8_t secondTableCount;
        uint32_t storedOffset;
        int32_t usedOffset;
    };
    // With a count the stored offset is taken as it stands, without a check.
    const Case cases[] = {{0, 5000, 128 + 8}, {1, 5000, 5000}, {6, 3, 3}};
    for (const Case& c : cases) {
        SetUp();
        TileFileLayout layout;
        layout.secondTableCount = c.secondTableCount;
        layout.dataOffset = c.storedOffset;
        layout.entries = entriesNumbered({0, 1});
        ASSERT_EQ(load(layout), resultSuccess);
        EXPECT_EQ(onlyCodecCall().descriptor.dataOffset, c.usedOffset) << int(c.secondTableCount);
    }
}

// A bad tile number gives the same result as a table cut short. Four tiles have the numbers 0 to
// 3, so 4 is the first one outside; 255 must be refused as well and not be taken for -1.
TEST_F(G4TileLoader, RefusesTableThatEndsEarlyOrNamesTileOutsideImage) {
    TileFileLayout outside;
    outside.width = 2048;
    outside.entries = entriesNumbered({0, 1, 2, 4});  // tile 4 of 4
    TileFileLayout negative;
    negative.width = 2048;
    negative.entries = entriesNumbered({0, 1, 2, 255});
    // The cut files come from a table with a bad fourth entry, but each ends before that entry, so
    // it is the missing bytes that make them fail. The last cut leaves two whole entries and three
    // bytes of the third.
    const std::vector<uint8_t> full = buildTileFile(outside);
    const std::vector<std::vector<uint8_t>> files = {
        buildTileFile(outside),
        buildTileFile(negative),
        std::vector<uint8_t>(full.begin(), full.begin() + 41),   // ends in the header
        std::vector<uint8_t>(full.begin(), full.begin() + 128),  // ends after the header
        std::vector<uint8_t>(full.begin(), full.begin() + 128 + 4 * 2 + 3),  // inside an entry
    };
    for (const std::vector<uint8_t>& contents : files) {
        SetUp();
        EXPECT_EQ(load(contents), resultReadFailed) << contents.size() << " bytes";
        // The whole table must be read and accepted before the codec is called.
        EXPECT_TRUE(doubles::codec().calls().empty());
    }
}

TEST_F(G4TileLoader, ReportsMissingMemoryBeforeTouchingFile) {
    // Each of the first three memory requests fails in turn. The check in load() then shows that
    // the ones granted before it were released, and the unchanged call count that not even the
    // seek was made.
    for (int32_t failing : {1, 2, 3}) {
        SetUp();
        // Must follow SetUp, which resets the memory double.
        doubles::memory().failRequest(failing);
        TileFileLayout layout;
        layout.entries = entriesNumbered({0, 1});
        EXPECT_EQ(load(layout), resultNoMemory) << "request " << failing;
        EXPECT_EQ(doubles::files().calls().size(), callsBefore_);
        EXPECT_TRUE(doubles::codec().calls().empty());
    }
}

TEST_F(G4TileLoader, PassesCodecFailuresOnUnchanged) {
    // The codec's number comes back as it is, whether zero, positive or negative, and is not
    // turned into one of the loader's own results.
    for (int32_t codecResult : {0, 2, -103, -111}) {
        SetUp();
        doubles::codec().willReturn(CodecOperation::loadTiles, codecResult);
        TileFileLayout layout;
        layout.entries = entriesNumbered({0, 1});
        EXPECT_EQ(load(layout), codecResult);
    }
}

}  // namespace
