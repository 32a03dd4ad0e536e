// Group 4 tile files through the filter's entry points, with the host doubles: recognised by
// their first 41 bytes before any CALS reading, described, loaded and saved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"

namespace {

using doubles::CodecOperation;
using doubles::FileOperation;

// A 1600 x 1200 tile file at 300 dots per inch with 12 tiles of 10 bytes, tile k filled with
// 0xC0 + k as the scripted codec writes them.
std::vector<uint8_t> workedExampleFile() {
    std::vector<uint8_t> bytes = {0x80, 0x00, 0x00, 0x00, 0xB0, 0x04, 0xC8, 0x00, 0x00, 0x00, 0x00,
                                  0xC8, 0x0C, 0x00, 0xB0, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x80, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x68, 0x45, 0x00,
                                  0x00, 0x00, 0x00, 0x04, 0x00, 0x2C, 0x01, 0x00};
    // The table starts at byte 128 whatever the header's length, so the gap is filled with zeros.
    bytes.resize(128, 0);
    // Twelve tiles are 4 across and 3 down, at 512 pixels a side. Each entry takes four bytes,
    // with the length 10 in the last two, low byte first.
    for (uint8_t k = 0; k < 12; ++k) bytes.insert(bytes.end(), {k, 0, 10, 0});
    // The table ends at 128 + 12 * 4 = 176; zeros fill up to 200, the data offset the load test
    // expects. With 120 bytes of tiles the file is 320 bytes long.
    bytes.resize(200, 0);
    for (uint8_t k = 0; k < 12; ++k) bytes.insert(bytes.end(), 10, static_cast<uint8_t>(0xC0 + k));
    return bytes;
}

// Clears the shared doubles before each test and offers the two ways in: by open handle for
// fltInfo, by name for fltLoad. Tests also call SetUp themselves between steps, which clears the
// doubles but leaves bitmap_, info_ and file_ as they were.
class G4TileEntryPoints : public ::testing::Test {
  protected:
    void SetUp() override {
        doubles::files().reset();
        doubles::codec().reset();
        doubles::memory().reset();
    }

    ResultCode describe(const std::vector<uint8_t>& contents, FileInfo* info) {
        doubles::files().put("in.g4", contents);
        // fltInfo works on a file the host has already opened. The handle is kept so that a test
        // can ask afterwards where the read left it.
        file_ = doubles::files().openForHost("in.g4");
        InfoRequest request{};
        request.file = file_;
        request.info = info;
        return fltInfo(&request);
    }

    ResultCode load(const std::vector<uint8_t>& contents) {
        doubles::files().put("in.g4", contents);
        LoadRequest request{};
        request.fileName = "in.g4";
        request.bitmap = &bitmap_;
        request.info = &info_;
        return fltLoad(&request);
    }

    int32_t file_ = -1;
    Bitmap bitmap_{};
    FileInfo info_{};
};

TEST_F(G4TileEntryPoints, DescribesTileFileFromItsHeader) {
    FileInfo info{};
    ASSERT_EQ(describe(workedExampleFile(), &info), resultSuccess);
    EXPECT_EQ(info.format, 129);
    EXPECT_STREQ(info.name, "CCITT G4");
    EXPECT_EQ(info.width, 1600);
    EXPECT_EQ(info.height, 1200);
    EXPECT_EQ(info.bitsPerPixel, 1);
    // 1600 pixels fill 200 bytes, already a multiple of four, so the rows need no padding.
    EXPECT_EQ(info.imageBytes, 200u * 1200u);
    EXPECT_EQ(info.viewPerspective, 0);
    EXPECT_EQ(info.xResolution, 300);
    EXPECT_EQ(info.yResolution, 300);
    // Only the 41 header bytes were read; the file stays open where the read left it.
    EXPECT_EQ(doubles::files().countCalls(FileOperation::read), 1);
    EXPECT_EQ(doubles::files().positionOf(file_), 41);
}

TEST_F(G4TileEntryPoints, FileWithoutOrientationMarkIsDescribedAsItLoads) {
    std::vector<uint8_t> contents = workedExampleFile();
    contents[33] = 0x01;  // bytes 68 45 00 01
    FileInfo info{};
    ASSERT_EQ(describe(contents, &info), resultSuccess);
    // The ViewPerspective of the orientation bit that the codec is given.
    EXPECT_EQ(info.viewPerspective, 8);

    // Clears what the description left in the doubles, so that the one codec call counted below
    // belongs to the load.
    SetUp();
    ASSERT_EQ(load(contents), resultSuccess);
    ASSERT_EQ(doubles::codec().calls().size(), 1u);
    EXPECT_EQ(doubles::codec().calls().front().descriptor.flags, 0x20u);
}

TEST_F(G4TileEntryPoints, LoadsThroughTileDecoderAndClosesFile) {
    // Success or failure, the codec's number must come back unchanged, and the file and memory
    // must be released either way.
    for (int32_t codecResult : {1, 2, -103}) {
        SetUp();
        doubles::codec().willReturn(CodecOperation::loadTiles, codecResult);
        EXPECT_EQ(load(workedExampleFile()), codecResult);
        ASSERT_EQ(doubles::codec().calls().size(), 1u);
        const doubles::CodecCall& call = doubles::codec().calls().front();
        EXPECT_EQ(call.operation, CodecOperation::loadTiles);
        EXPECT_EQ(call.descriptor.dataOffset, 200);
        EXPECT_EQ(call.layout.tileCount, 12);
        EXPECT_EQ(doubles::files().openCount(), 0);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

TEST_F(G4TileEntryPoints, TableEndingEarlyFailsLoadAndClosesFile) {
    std::vector<uint8_t> contents = workedExampleFile();
    // Keeps the whole header but only five of the twelve table entries, so the load has to fail
    // while reading the table, before the codec is called.
    contents.resize(128 + 4 * 5);
    EXPECT_EQ(load(contents), resultReadFailed);
    EXPECT_TRUE(doubles::codec().calls().empty());
    EXPECT_EQ(doubles::files().openCount(), 0);
}

TEST_F(G4TileEntryPoints, SavesFormat129AndReadsItBack) {
    Bitmap bitmap{};
    bitmap.pixels = doubles::placeholderPixels();
    bitmap.width = 1600;
    bitmap.height = 1200;
    bitmap.resolution = 300;
    SaveRequest request{};
    request.fileName = "out.g4";
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = 129;
    // A codec result of 2 must also come out of the save as resultSuccess.
    doubles::codec().willReturn(CodecOperation::saveTiles, 2);
    ASSERT_EQ(fltSave(&request), resultSuccess);
    EXPECT_EQ(doubles::files().openCount(), 0);
    const std::vector<uint8_t> saved = doubles::files().contents("out.g4");
    // The scripted codec writes the same tile bytes as the example, so the comparison covers the
    // header, table, gap and tiles that the filter lays out around them.
    EXPECT_EQ(saved, workedExampleFile());

    FileInfo info{};
    ASSERT_EQ(describe(saved, &info), resultSuccess);
    EXPECT_EQ(info.width, 1600);
    EXPECT_EQ(info.xResolution, 300);
}

// Whatever a failed save leaves must not load as an image: the reserved table of zeros would
// describe white tiles. The scripted codec accepts any tiles, so only the filter can refuse.
class G4TileSaveLeftovers : public G4TileEntryPoints {
  protected:
    // Saves a 1600 x 1200 bitmap after `arrange` injected a failure; the result, and whether a
    // failed save left a file that fltLoad then took for an image.
    template <typename Arrange>
    ResultCode saveAndLoadLeftover(Arrange arrange, bool* leftoverLoaded,
                                   int32_t* fileCalls = nullptr) {
        // Must come before arrange, or it would wipe the injected failure. It also restarts the
        // call count, so file call k means the k-th call of this save.
        SetUp();
        Bitmap bitmap{};
        bitmap.width = 1600;
        bitmap.height = 1200;
        bitmap.pixels = doubles::placeholderPixels();
        SaveRequest request{};
        request.fileName = "out.g4";
        request.bitmap = &bitmap;
        request.bitsPerPixel = 1;
        request.format = 129;
        arrange();
        const ResultCode saved = fltSave(&request);
        // Counted before the second SetUp, which clears the call list.
        if (fileCalls) *fileCalls = static_cast<int32_t>(doubles::files().calls().size());
        *leftoverLoaded = false;
        // A successful save, or a failed one that left no file, reports false without trying a
        // load.
        if (saved != resultSuccess && doubles::files().exists("out.g4")) {
            // Copied out first, because SetUp empties the file store. The load then runs on
            // cleared doubles, so the earlier failure cannot be what makes it refuse the leftover.
            const std::vector<uint8_t> leftover = doubles::files().contents("out.g4");
            SetUp();
            *leftoverLoaded = load(leftover) == resultSuccess;
        }
        return saved;
    }
};

TEST_F(G4TileSaveLeftovers, EveryFileCallFailingOrComingBackShort) {
    for (doubles::Fault fault : {doubles::Fault::fail, doubles::Fault::short_}) {
        int32_t failures = 0;
        // Has no end condition because the number of file calls is not known beforehand: k moves
        // the fault one call further each round.
        for (int32_t k = 1;; ++k) {
            bool loaded = false;
            int32_t calls = 0;
            const ResultCode saved = saveAndLoadLeftover(
                [&] { doubles::files().injectFault(k, fault); }, &loaded, &calls);
            // Fewer than k calls means the fault was never reached, so every call has had its
            // turn. With 20 calls in a save, round 21 ends the loop.
            if (calls < k) break;
            // A fault need not make the save fail, so only real failures are counted.
            if (saved != resultSuccess) ++failures;
            EXPECT_FALSE(loaded) << "file call " << k << " gave " << saved;
        }
        // Keeps the test from passing emptily: if faults hardly ever made a save fail, the
        // leftover check above would prove nothing.
        EXPECT_GT(failures, 15);
    }
}

TEST_F(G4TileSaveLeftovers, EveryCodecFailureAndEveryAllocation) {
    // Zero counts as a failure along with the negative codes, and each must reach the caller
    // unchanged.
    for (int32_t codecResult : {0, -1, -101, -105, -110, -112, -113}) {
        bool loaded = false;
        EXPECT_EQ(saveAndLoadLeftover(
                      [&] { doubles::codec().willReturn(CodecOperation::saveTiles, codecResult); },
                      &loaded),
                  codecResult);
        EXPECT_FALSE(loaded) << "codec result " << codecResult;
    }
    // Fails the save's first memory request, then in a fresh run its second.
    for (int32_t request : {1, 2}) {
        bool loaded = false;
        EXPECT_EQ(saveAndLoadLeftover([&] { doubles::memory().failRequest(request); }, &loaded),
                  resultNoMemory);
        EXPECT_FALSE(loaded) << "allocation " << request;
    }
    bool loaded = false;  // a tile too long for its table entry
    // The entry's length has two bytes and ends at 65535, so 70000 does not fit. The codec itself
    // reports no error here; the filter has to notice.
    EXPECT_EQ(saveAndLoadLeftover([] { doubles::codec().tileLengthsToWrite({70000}); }, &loaded),
              resultNotSupported);
    EXPECT_FALSE(loaded);
}

TEST_F(G4TileEntryPoints, SizeTheHeaderCannotHoldIsRefusedBeforeWriting) {
    // The pixels stay null: the refusal has to come from the size alone.
    Bitmap bitmap{};
    bitmap.width = 70000;
    bitmap.height = 100;
    SaveRequest request{};
    request.fileName = "out.g4";
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = 129;
    EXPECT_EQ(fltSave(&request), resultNotSupported);
    // Not even an open is allowed, so an existing file of that name would be left untouched.
    EXPECT_TRUE(doubles::files().calls().empty());
    EXPECT_FALSE(doubles::files().exists("out.g4"));
}

}  // namespace
