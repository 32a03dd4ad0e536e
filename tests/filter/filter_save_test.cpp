/*
 * Runs fltSave on a small fixture whose file service and codec are doubles, so header bytes, codec
 * arguments and error paths can be examined without coding an image. For Type 1 the path is: check
 * the request, create the file, write the 2048-byte header, let the codec append the stream,
 * close. During the codec call the bitmap's viewPerspective is 0, and it has to be put back
 * whatever the codec returns. Requests that cannot be saved must be refused before the file is
 * opened, because creating it would destroy an existing one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/cals/cals_header_fixture.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"

namespace {

using doubles::CodecOperation;
using doubles::FileOperation;

// Holds a request for a 2550 x 3300 Type 1 page that can be saved; tests change only the fields
// they are about. Loops call SetUp again to undo those changes and clear the doubles.
class FltSave : public testing::Test {
  protected:
    void SetUp() override {
        doubles::files().reset();
        doubles::codec().reset();
        // Gives unset fields a recognisable value and makes pixels non-null, which is enough to
        // pass the check for missing rows. The pointer leads nowhere, so code run by these tests
        // must not follow it.
        std::memset(&bitmap_, 0x3C, sizeof bitmap_);
        bitmap_.width = 2550;
        bitmap_.height = 3300;
        bitmap_.resolution = 300;
        bitmap_.viewPerspective = 3;
        request_.fileName = "page.cal";
        request_.bitmap = &bitmap_;
        request_.bitsPerPixel = 1;
        request_.format = formatCalsType1;
        // Three different values, so the order in which they reach the codec can be seen.
        request_.saveParam1 = 101;
        request_.saveParam2 = 102;
        request_.saveParam3 = 103;
    }

    const std::vector<uint8_t>& saved() const { return doubles::files().contents("page.cal"); }
    void expectClosed() const {
        EXPECT_EQ(doubles::files().openCount(), 0);
        EXPECT_EQ(doubles::files().countCalls(FileOperation::close), 1);
    }
    // Compares the whole struct, so a viewPerspective that was not restored counts as a change
    // like any other.
    bool bitmapUnchanged(const Bitmap& before) const {
        return std::memcmp(&bitmap_, &before, sizeof before) == 0;
    }

    Bitmap bitmap_;
    SaveRequest request_{};
};

TEST_F(FltSave, WritesTheHeaderAndLetsTheCodecWriteTheStreamBehindIt) {
    // The scripted codec appends 16 bytes of 0xC5, which makes it visible that the stream begins
    // directly behind the header, at offset 2048.
    doubles::codec().saveWrites(16);
    Bitmap before = bitmap_;
    ASSERT_EQ(fltSave(&request_), resultSuccess);

    std::vector<uint8_t> expected =
        fixture::calsHeader(fixture::writtenRecords("rtype: 1", "rorient: 180,270"));
    expected.insert(expected.end(), 16, 0xC5);
    EXPECT_EQ(saved(), expected);

    ASSERT_EQ(doubles::codec().calls().size(), 1u);
    const doubles::CodecCall& call = doubles::codec().calls()[0];
    EXPECT_EQ(call.operation, CodecOperation::save);
    EXPECT_EQ(call.request, &request_);
    EXPECT_EQ(call.bitmap, &bitmap_);
    EXPECT_EQ(call.filePosition, 2048);
    // The request's three save parameters stand in the third to fifth place, in their own order.
    EXPECT_EQ(call.values, (std::vector<int32_t>{1, 50, 101, 102, 103, 0, 0, 0, 0}));
    // Coded the way up it is stored; the orientation is in the header.
    EXPECT_EQ(call.bitmapViewPerspective, 0);
    EXPECT_TRUE(bitmapUnchanged(before));
    expectClosed();
}

TEST_F(FltSave, CreatesTheFileForWriting) {
    fltSave(&request_);
    // The result of fltSave is ignored because only the first recorded call matters: how the file
    // was opened. Count and origin hold the two numbers given with the name.
    const doubles::FileCall& open = doubles::files().calls().front();
    EXPECT_EQ(open.operation, FileOperation::open);
    EXPECT_EQ(open.count, 0x8302);
    EXPECT_EQ(open.origin, 0x80);
}

TEST_F(FltSave, PassesTheCodecResultOnAndRestoresTheOrientation) {
    // A result of 2 stays 2 here, unlike in a Type 1 load, where it becomes 1. The orientation is
    // checked for 0 and a negative result too, since restoring it must not depend on success.
    for (int32_t codecResult : {2, 0, -112}) {
        SetUp();
        doubles::codec().willReturn(CodecOperation::save, codecResult);
        EXPECT_EQ(fltSave(&request_), codecResult);
        // Whatever was written stays: the header and the codec's bytes.
        EXPECT_EQ(saved().size(), 2048u + 16);
        EXPECT_EQ(doubles::codec().calls().at(0).bitmapViewPerspective, 0);
        EXPECT_EQ(bitmap_.viewPerspective, 3);
        expectClosed();
    }
}

TEST_F(FltSave, DispatchesTheTiledFormats) {
    // A tile save result of 2 lets the saver finish the file and report success.
    for (int32_t format : {formatCalsTiled, formatG4TileFile}) {
        SetUp();
        request_.format = format;
        // The tile savers differ from the Type 1 path, which would hand this 2 back to the host.
        doubles::codec().willReturn(CodecOperation::saveTiles, 2);
        EXPECT_EQ(fltSave(&request_), resultSuccess) << format;
        ASSERT_EQ(doubles::codec().calls().size(), 1u) << format;
        EXPECT_EQ(doubles::codec().calls()[0].operation, CodecOperation::saveTiles);
        EXPECT_EQ(bitmap_.viewPerspective, 3);
        expectClosed();
    }
}

TEST_F(FltSave, RefusesOtherBitDepthsWithoutCreatingAFile) {
    request_.bitsPerPixel = 8;
    EXPECT_EQ(fltSave(&request_), resultBadBitsPerPixel);
    EXPECT_FALSE(doubles::files().exists("page.cal"));
    EXPECT_TRUE(doubles::files().calls().empty());
}

TEST_F(FltSave, ReportsAFileThatCannotBeCreated) {
    // Makes the first open fail. With no handle there is nothing to close, and the codec must not
    // be called.
    doubles::files().injectFault(FileOperation::open, 1, doubles::Fault::fail);
    EXPECT_EQ(fltSave(&request_), resultCreateFailed);
    EXPECT_EQ(doubles::files().countCalls(FileOperation::close), 0);
    EXPECT_TRUE(doubles::codec().calls().empty());
}

TEST_F(FltSave, StopsAtAShortHeaderWrite) {
    // The header goes out as one write per 128-byte record, so the third write is the third
    // record. It comes up one byte short, leaving 2 x 128 + 127 = 383 bytes in the file.
    doubles::files().injectFault(FileOperation::write, 3, doubles::Fault::short_);
    Bitmap before = bitmap_;
    EXPECT_EQ(fltSave(&request_), resultWriteFailed);
    EXPECT_EQ(saved().size(), 3u * 128 - 1);
    EXPECT_TRUE(doubles::codec().calls().empty());
    EXPECT_TRUE(bitmapUnchanged(before));
    // A failed header write still has to close the file, although the partial file itself stays.
    expectClosed();
}

// What the request alone shows cannot be saved is refused before the file is created: an
// existing file of that name keeps every byte, and a missing one stays missing.
TEST_F(FltSave, RefusesUnsavableRequestsBeforeTouchingTheFile) {
    // The defaults describe a page that can be saved, so a row spells out just the fields up to
    // the one that makes it unsavable. The result defaults to the most frequent refusal.
    struct Case {
        const char* what;
        int32_t format;
        int32_t bitsPerPixel = 1;
        int32_t viewPerspective = 0;
        int32_t width = 2550;
        int32_t height = 3300;
        bool noBitmap = false;
        bool noPixels = false;
        ResultCode result = resultNotSupported;
    };
    // Expected where there is nothing to code: no bitmap, no pixel rows or, in the CALS formats, a
    // side of 0.
    constexpr ResultCode uncodable = -105;
    std::vector<Case> cases = {
        {"8 bits per pixel", formatCalsType1, 8, 0, 2550, 3300, false, false,
         resultBadBitsPerPixel},
        {"0 bits per pixel", formatG4TileFile, 0, 0, 2550, 3300, false, false,
         resultBadBitsPerPixel},
        {"format 70", 70, 1, 0, 2550, 3300, false, false, resultUnknownFormat},
        {"format 0", 0, 1, 0, 2550, 3300, false, false, resultUnknownFormat},
        {"format 131", 131, 1, 0, 2550, 3300, false, false, resultUnknownFormat},
    };
    // In these formats a side of 0 and a negative side give different results: width 0 returns
    // -105, width -5 returns resultNotSupported. The upper limit is 99999, which is still saved
    // further down.
    for (int32_t format : {formatCalsType1, formatCalsTiled}) {
        cases.push_back({"viewPerspective 6", format, 1, 6});
        cases.push_back({"viewPerspective 9", format, 1, 9});
        cases.push_back({"viewPerspective -1", format, 1, -1});
        cases.push_back({"width 100000", format, 1, 0, 100000, 10});
        cases.push_back({"height 100000", format, 1, 0, 10, 100000});
        cases.push_back({"width -5", format, 1, 0, -5, 10});
        cases.push_back({"width 0", format, 1, 0, 0, 10, false, false, uncodable});
        cases.push_back({"height 0", format, 1, 0, 10, 0, false, false, uncodable});
    }
    // A Group 4 tile file has limits of its own: width 65528 and height 65535 are still saved,
    // 65529 and 65536 are not. Here 0 is refused with the same result as a negative size.
    for (int32_t width : {70000, 65529, 0, -1}) {
        cases.push_back({"tile file width", formatG4TileFile, 1, 0, width, 100});
    }
    for (int32_t height : {65536, 0, -1}) {
        cases.push_back({"tile file height", formatG4TileFile, 1, 0, 100, height});
    }
    for (int32_t format : {formatCalsType1, formatCalsTiled, formatG4TileFile}) {
        cases.push_back({"no bitmap", format, 1, 0, 2550, 3300, true, false, uncodable});
        cases.push_back({"no pixel rows", format, 1, 0, 2550, 3300, false, true, uncodable});
    }
    for (const Case& c : cases) {
        // Each request runs with and without a file of that name, since a refusal must neither
        // truncate the one nor create the other.
        for (bool existing : {true, false}) {
            // Also brings back the bitmap pointer and the pixel pointer that earlier cases set to
            // null.
            SetUp();
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(c.format) +
                         (existing ? ", existing file" : ", no file"));
            if (existing) doubles::files().put("page.cal", std::vector<uint8_t>(5000, 0x7E));
            request_.format = c.format;
            request_.bitsPerPixel = c.bitsPerPixel;
            bitmap_.viewPerspective = c.viewPerspective;
            bitmap_.width = c.width;
            bitmap_.height = c.height;
            if (c.noPixels) bitmap_.pixels = nullptr;
            if (c.noBitmap) request_.bitmap = nullptr;
            // Copied after the case's values are in place, so the comparison covers what fltSave
            // does and not the preparation.
            Bitmap before = bitmap_;
            EXPECT_EQ(fltSave(&request_), c.result);
            EXPECT_TRUE(doubles::files().calls().empty());
            EXPECT_EQ(doubles::files().exists("page.cal"), existing);
            if (existing) {
                EXPECT_EQ(saved(), std::vector<uint8_t>(5000, 0x7E));
            }
            EXPECT_TRUE(doubles::codec().calls().empty());
            EXPECT_TRUE(bitmapUnchanged(before));
        }
    }
}

TEST_F(FltSave, SavesWhatTheFormatCanRecordOnEitherSideOfTheRefusals) {
    struct Case {
        int32_t format;
        int32_t width;
        int32_t height;
        int32_t viewPerspective;
    };
    // These sizes lie just inside the limits refused above. The third case also shows that
    // viewPerspective 6, refused for the CALS formats, is accepted for a Group 4 tile file.
    for (const Case& c :
         {Case{formatCalsType1, 1, 1, 8}, Case{formatCalsTiled, 1, 99999, 7},
          Case{formatG4TileFile, 65528, 1, 6}, Case{formatG4TileFile, 1, 65535, 0}}) {
        SetUp();
        request_.format = c.format;
        bitmap_.width = c.width;
        bitmap_.height = c.height;
        bitmap_.viewPerspective = c.viewPerspective;
        EXPECT_EQ(fltSave(&request_), resultSuccess)
            << c.format << ": " << c.width << " x " << c.height;
    }
}

TEST_F(FltSave, WritesTheLargestBitmapARecordCanHold) {
    bitmap_.width = 99999;
    bitmap_.height = 99999;
    ASSERT_EQ(fltSave(&request_), resultSuccess);
    // Offset 1024 is the ninth record, 8 x 128. The text is 22 characters long: "rpelcnt: " takes
    // 9, and two zero-padded six-digit numbers with their comma take 13.
    std::string record(saved().begin() + 1024, saved().begin() + 1024 + 22);
    EXPECT_EQ(record, "rpelcnt: 099999,099999");
}

}  // namespace
