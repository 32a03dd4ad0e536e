/*
 * Drives fltLoad from opening a named file to handing it to the codec, with both the file service
 * and the codec replaced by doubles. The fixture prepares a LoadRequest that points at its own
 * bitmap and FileInfo; a test stores bytes as page.cal, may script a codec result, calls fltLoad
 * and then reads the recorded calls. The format found in the bytes decides between the plain load
 * and the tile load, and the two treat codec results differently. Doubles are shared between
 * tests, so SetUp has to run before files and results are put in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/cals/cals_header_fixture.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/filter/scripted_saves.h"

namespace {

using doubles::CodecOperation;
using doubles::FileOperation;
using fixture::calsHeader;
using fixture::writtenRecords;

// Members are reused by tests that loop over cases; these call SetUp again for each case, because
// one recorded codec call and one close are expected per load.
class FltLoad : public testing::Test {
  protected:
    void SetUp() override {
        doubles::files().reset();
        doubles::codec().reset();
        // The numbers 31, 11 and 22 differ so that a swapped argument shows in the values recorded
        // by the codec.
        bitmap_.bitmapParam = 31;
        bitmap_.viewPerspective = 5;
        // A pattern that no valid orientation equals, so a test can tell whether fltLoad wrote to
        // the FileInfo.
        std::memset(&info_, 0xAB, sizeof info_);
        request_.fileName = "page.cal";
        request_.bitmap = &bitmap_;
        request_.loadParam1 = 11;
        request_.loadParam2 = 22;
        request_.info = &info_;
    }

    void putFile(std::vector<uint8_t> bytes) { doubles::files().put("page.cal", std::move(bytes)); }
    // The 100 bytes behind the header stand in for the stream; the scripted codec is given the
    // file but does not need valid image data.
    static std::vector<uint8_t> type1File(const std::vector<std::string>& records) {
        std::vector<uint8_t> bytes = calsHeader(records);
        bytes.insert(bytes.end(), 100, 0x5A);
        return bytes;
    }
    // Needs both checks: the open count alone would not notice a second close, and the close count
    // alone would not notice another file left open.
    void expectClosed() {
        EXPECT_EQ(doubles::files().openCount(), 0);
        EXPECT_EQ(doubles::files().countCalls(FileOperation::close), 1);
    }

    Bitmap bitmap_{};
    FileInfo info_{};
    LoadRequest request_{};
};

TEST_F(FltLoad, HandsAType1StreamToTheCodec) {
    putFile(type1File(writtenRecords("rtype: 1", "rorient: 090,090")));
    ASSERT_EQ(fltLoad(&request_), resultSuccess);
    ASSERT_EQ(doubles::codec().calls().size(), 1u);
    const doubles::CodecCall& call = doubles::codec().calls()[0];
    EXPECT_EQ(call.operation, CodecOperation::load);
    EXPECT_EQ(call.request, &request_);
    EXPECT_EQ(call.info, &info_);
    EXPECT_EQ(call.bitmap, &bitmap_);
    EXPECT_EQ(call.values, (std::vector<int32_t>{11, 31, 22}));
    // The file is handed over where header reading stopped, behind 11 records of 128 bytes. The
    // codec must use dataOffset, which is 2048, to find the stream.
    EXPECT_EQ(call.filePosition, 1408);
    EXPECT_EQ(call.descriptor.format, formatCodecLoad);
    EXPECT_EQ(call.descriptor.dataOffset, 2048);
    EXPECT_EQ(call.descriptor.width, 2550);
    EXPECT_EQ(call.descriptor.height, 3300);
    EXPECT_EQ(call.descriptor.bitsPerPixel, 1);
    EXPECT_EQ(call.descriptor.xResolution, 300);
    EXPECT_EQ(call.descriptor.yResolution, 300);
    EXPECT_EQ(call.descriptor.flags, 0x100u);
    std::vector<uint8_t> zeros(sizeof call.descriptor.zero, 0);
    EXPECT_EQ(std::memcmp(call.descriptor.zero, zeros.data(), zeros.size()), 0);
    // The FileInfo gets only the file's orientation.
    EXPECT_EQ(info_.viewPerspective, 5);
    // The format still holds the fill pattern, so fltLoad must not describe the file here the way
    // fltInfo does.
    EXPECT_EQ(info_.format, static_cast<int32_t>(0xABABABAB));
    expectClosed();
}

TEST_F(FltLoad, GivesTheFileInfoTheOrientationOfTheFileNotOfTheBitmap) {
    struct Case {
        const char* rorient;
        int32_t viewPerspective;
    };
    // A host that reuses its bitmap for the next load: the stale value must not show.
    for (const Case& c :
         {Case{"rorient: 000,270", 0}, Case{"rorient: 270,270", 8}, Case{"rorient: 180,090", 1}}) {
        // The orientation has to be reported on a codec failure as well, so it cannot depend on
        // the load's result.
        for (int32_t codecResult : {1, -103}) {
            SetUp();
            // Differs from the orientations 0, 8 and 1 in the cases; a value copied from the
            // bitmap would show up as 3.
            bitmap_.viewPerspective = 3;
            putFile(type1File(writtenRecords("rtype: 1", c.rorient)));
            doubles::codec().willReturn(CodecOperation::load, codecResult);
            EXPECT_EQ(fltLoad(&request_), codecResult) << c.rorient;
            EXPECT_EQ(info_.viewPerspective, c.viewPerspective) << c.rorient;
        }
    }
}

TEST_F(FltLoad, OpensForReadingOnly) {
    putFile(type1File(writtenRecords()));
    fltLoad(&request_);
    // For an open, the call record keeps the two numbers passed with the file name in count and
    // origin. Being the first call, it also shows that nothing was done to the file before it.
    const doubles::FileCall& open = doubles::files().calls().front();
    EXPECT_EQ(open.operation, FileOperation::open);
    EXPECT_EQ(open.count, 0x8000);
    EXPECT_EQ(open.origin, 0x100);
}

TEST_F(FltLoad, ReadsTheStartThenTheHeaderRecordByRecord) {
    putFile(type1File(writtenRecords()));
    ASSERT_EQ(fltLoad(&request_), resultSuccess);
    // Each call as (operation, bytes asked or offset sought): no seek before the first read,
    // one read per record, records 12 to 16 never read.
    std::vector<std::pair<FileOperation, int32_t>> expected = {{FileOperation::open, 0x8000},
                                                               {FileOperation::read, 41},
                                                               {FileOperation::seek, 0},
                                                               {FileOperation::read, 8},
                                                               {FileOperation::seek, 0}};
    // Eleven reads of 128 bytes are the 1408 bytes at which the codec finds the file. A change in
    // how the header is read, such as one large read, changes this list and that position
    // together.
    expected.insert(expected.end(), 11, {FileOperation::read, 128});
    expected.push_back({FileOperation::close, 0});
    std::vector<std::pair<FileOperation, int32_t>> made;
    for (const doubles::FileCall& call : doubles::files().calls()) {
        // The scripted codec asks where the file stands; that call is not the filter's.
        if (call.operation == FileOperation::seek && call.origin == seekFromCurrent) continue;
        made.push_back({call.operation, call.count});
    }
    EXPECT_EQ(made, expected);
}

TEST_F(FltLoad, LoadsAHeaderWithoutTypeAsType1) {
    std::vector<std::string> records = writtenRecords();
    // Removes the type record by putting an unrelated one in its place, so the header keeps its
    // length and the following records their offsets.
    records[6] = "figid: NONE";
    putFile(type1File(records));
    EXPECT_EQ(fltLoad(&request_), resultSuccess);
    ASSERT_EQ(doubles::codec().calls().size(), 1u);
    EXPECT_EQ(doubles::codec().calls()[0].operation, CodecOperation::load);
}

TEST_F(FltLoad, PassesCodecResultsOnAsTheHostExpects) {
    struct Case {
        int32_t codec;
        ResultCode result;
    };
    // For a Type 1 load a codec result of 2 becomes 1, while 0 and negative results pass through
    // unchanged. The tile loaders do not make this conversion.
    for (const Case& c : {Case{2, 1}, Case{1, 1}, Case{0, 0}, Case{-101, -101}}) {
        SetUp();
        putFile(type1File(writtenRecords()));
        doubles::codec().willReturn(CodecOperation::load, c.codec);
        EXPECT_EQ(fltLoad(&request_), c.result) << c.codec;
        expectClosed();
    }
}

TEST_F(FltLoad, SendsType2FilesAndOdaDocumentsToTheTiledLoader) {
    // Saved once, before the loop: SetUp resets the doubles, so the bytes are kept in local
    // vectors.
    std::vector<uint8_t> type2 = savedThroughDoubles(formatCalsTiled, 1100, 600);
    std::vector<uint8_t> document(type2.begin() + 2048, type2.end());
    // Only a tile load result of exactly 1 is success; others reach the host unchanged.
    struct Case {
        int32_t codec;
        ResultCode result;
    };
    // The document without its 2048-byte text header must reach the same loader and give the same
    // six tiles as the complete file.
    for (const auto& bytes : {type2, document}) {
        for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{-103, -103}}) {
            SetUp();
            putFile(bytes);
            doubles::codec().willReturn(CodecOperation::loadTiles, c.codec);
            EXPECT_EQ(fltLoad(&request_), c.result);
            ASSERT_EQ(doubles::codec().calls().size(), 1u);
            const doubles::CodecCall& call = doubles::codec().calls()[0];
            EXPECT_EQ(call.operation, CodecOperation::loadTiles);
            EXPECT_EQ(call.descriptor.format, formatCodecLoad);
            EXPECT_EQ(call.layout.tileCount, 6);
            expectClosed();
        }
    }
}

TEST_F(FltLoad, SendsGroup4TileFilesToTheirLoader) {
    const std::vector<uint8_t> saved = savedThroughDoubles(formatG4TileFile, 1600, 1200);
    // As with Type 2, a result of 2 is not turned into 1. The same saved bytes serve each round,
    // as SetUp clears the stored files.
    for (int32_t codecResult : {1, 2, -101}) {
        SetUp();
        putFile(saved);
        doubles::codec().willReturn(CodecOperation::loadTiles, codecResult);
        EXPECT_EQ(fltLoad(&request_), codecResult);
        ASSERT_EQ(doubles::codec().calls().size(), 1u);
        EXPECT_EQ(doubles::codec().calls()[0].operation, CodecOperation::loadTiles);
        EXPECT_TRUE(doubles::codec().calls()[0].tileFlagsGiven);
        expectClosed();
    }
}

TEST_F(FltLoad, RefusesANullFileNameWithoutTouchingFiles) {
    request_.fileName = nullptr;
    EXPECT_EQ(fltLoad(&request_), resultNoFileName);
    // The name has to be tested before the open; an empty call list shows that the file service
    // was not asked at all.
    EXPECT_TRUE(doubles::files().calls().empty());
}

TEST_F(FltLoad, ReportsAFileThatCannotBeOpened) {
    // No file was stored, so the open fails. There is no handle then, and a close would be a call
    // on something never opened.
    EXPECT_EQ(fltLoad(&request_), resultOpenFailed);
    EXPECT_EQ(doubles::files().countCalls(FileOperation::close), 0);
}

TEST_F(FltLoad, ClosesTheFileOnEveryFailure) {
    struct Case {
        std::vector<uint8_t> bytes;
        ResultCode result;
    };
    // These inputs fail while the file is recognised or its header is read: too short, too few
    // records, and a type that does not exist. The codec must not be reached.
    for (const Case& c : {Case{std::vector<uint8_t>(40, ' '), resultReadFailed},
                          Case{calsHeader(writtenRecords(), 10), resultReadFailed},
                          Case{calsHeader(writtenRecords("rtype: 9")), resultBadFormat}}) {
        SetUp();
        putFile(c.bytes);
        EXPECT_EQ(fltLoad(&request_), c.result);
        EXPECT_TRUE(doubles::codec().calls().empty());
        expectClosed();
        // The orientation is written only after the header was accepted, so the host's value
        // survives these failures.
        EXPECT_EQ(info_.viewPerspective, static_cast<int32_t>(0xABABABAB));
    }
}

}  // namespace
