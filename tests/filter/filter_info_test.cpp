/*
 * Exercises fltInfo against in-memory files, with viewPerspectiveFromFlags and DllMain called
 * directly at the end. The identify helper puts bytes into the file double, opens them as the host
 * would, fills a FileInfo with a marker byte and returns the result, the FileInfo and the file
 * handle together. Tests then compare the fields on success, or the whole struct with the marker
 * pattern on failure. The file double is shared state: identify resets it on entry, so the handle
 * and call records of one call must be examined before the next. Input comes from hand-made CALS
 * headers or from files produced by the savers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "host/orientation.h"
#include "tests/cals/cals_header_fixture.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/filter/scripted_saves.h"

namespace {

using fixture::calsHeader;
using fixture::writtenRecords;

// Marker for bytes that belong to the host. It is not zero, so a field cleared by fltInfo can be
// told from a field it left alone.
constexpr uint8_t hostByte = 0xAB;

// The handle is kept beside the result because the file is still open after fltInfo returns, and
// tests ask the file double for its state and position.
struct Info {
    ResultCode result;
    FileInfo info;
    int32_t file;
};

// Calls fltInfo as the host does: on a file it opened itself, with a FileInfo full of its bytes.
Info identify(const std::vector<uint8_t>& bytes, int32_t startAt = 0) {
    doubles::files().reset();
    doubles::files().put("page", bytes);
    Info identified{};
    identified.file = doubles::files().openForHost("page");
    // The host may hand over a file that stands anywhere; a nonzero startAt shows whether fltInfo
    // goes back to the start by itself.
    doubles::files().seek(identified.file, startAt, seekFromStart);
    // This covers the whole struct, so a failed call can be checked with a single memcmp against
    // hostBytes().
    std::memset(&identified.info, hostByte, sizeof identified.info);
    InfoRequest request{};
    request.file = identified.file;
    request.info = &identified.info;
    identified.result = fltInfo(&request);
    return identified;
}

// Appends filler in place of image data. It is not a valid Group 4 stream, which does not matter
// here because fltInfo describes the image from the header.
std::vector<uint8_t> withBody(std::vector<uint8_t> header) {
    header.insert(header.end(), 300, 0x5A);
    return header;
}

// The size must be at least 1, since the first byte is written unconditionally.
std::vector<uint8_t> oneByteThenZeros(uint8_t first, std::size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = first;
    return bytes;
}

// Must fill the struct exactly as identify does, or the comparisons for an untouched FileInfo
// fail.
FileInfo hostBytes() {
    FileInfo info;
    std::memset(&info, hostByte, sizeof info);
    return info;
}

TEST(FltInfo, DescribesACalsType1File) {
    Info found = identify(withBody(calsHeader(writtenRecords("rtype: 1", "rorient: 180,270"))));
    ASSERT_EQ(found.result, resultSuccess);
    EXPECT_EQ(found.info.format, formatCalsType1);
    EXPECT_STREQ(found.info.name, "CALS Raster");
    EXPECT_EQ(found.info.width, 2550);
    EXPECT_EQ(found.info.height, 3300);
    EXPECT_EQ(found.info.bitsPerPixel, 1);
    // A row of 2550 one-bit pixels needs 319 bytes, padded to 320 for four-byte alignment; 320 x
    // 3300 rows is 1056000.
    EXPECT_EQ(found.info.imageBytes, 1056000u);
    EXPECT_EQ(found.info.xResolution, 300);
    EXPECT_EQ(found.info.yResolution, 300);
    EXPECT_EQ(found.info.viewPerspective, 3);
    EXPECT_EQ(found.info.reserved64, 0);
    // The host's own bytes, and the name's bytes behind its terminating zero, stay as they were.
    FileInfo before = hostBytes();
    EXPECT_EQ(std::memcmp(found.info.hostReserved0, before.hostReserved0, 16), 0);
    EXPECT_EQ(std::memcmp(found.info.hostReserved1, before.hostReserved1, 4), 0);
    EXPECT_EQ(std::memcmp(found.info.hostReserved2, before.hostReserved2, 8), 0);
    // "CALS Raster" has 11 characters, so its zero is at index 11 and index 12 is the first byte
    // that must survive.
    EXPECT_EQ(static_cast<uint8_t>(found.info.name[12]), hostByte);
}

TEST(FltInfo, TellsTheKindOfCalsFile) {
    struct Case {
        const char* rtype;
        int32_t format;
        const char* name;
    };
    // The type is accepted under either record name, rtype or dtype, and both must lead to the
    // same format and name.
    for (const Case& c : {Case{"rtype: 2", formatCalsTiled, "CCITT G4,Tiled"},
                          Case{"dtype: 2", formatCalsTiled, "CCITT G4,Tiled"},
                          Case{"dtype: 1", formatCalsType1, "CALS Raster"},
                          // No rtype record: such a file is Type 1.
                          Case{"figid: NONE", formatCalsType1, "CALS Raster"}}) {
        Info found = identify(withBody(calsHeader(writtenRecords(c.rtype))));
        ASSERT_EQ(found.result, resultSuccess) << c.rtype;
        EXPECT_EQ(found.info.format, c.format) << c.rtype;
        EXPECT_STREQ(found.info.name, c.name) << c.rtype;
    }
}

TEST(FltInfo, TakesBothResolutionsFromTheHeader) {
    // The header has a single density, so one rdensity record must fill both the horizontal and
    // the vertical resolution.
    Info found = identify(calsHeader(
        writtenRecords("rtype: 1", "rorient: 000,270", "rpelcnt: 1,1", "rdensity: 1234")));
    ASSERT_EQ(found.result, resultSuccess);
    EXPECT_EQ(found.info.xResolution, 1234);
    EXPECT_EQ(found.info.yResolution, 1234);
}

TEST(FltInfo, PadsRowsToFourBytes) {
    struct Case {
        const char* rpelcnt;
        uint32_t imageBytes;
    };
    // One pixel and 32 pixels both take 4 bytes a row, so 10 rows give 40; the 33rd pixel starts
    // another 4 bytes and gives 80. In the last case 131072 pixels are 16384 bytes, times 262143
    // rows.
    for (const Case& c :
         {Case{"rpelcnt: 1,10", 40}, Case{"rpelcnt: 32,10", 40}, Case{"rpelcnt: 33,10", 80},
          // The largest image whose bytes imageBytes can count: 0xFFFFC000.
          Case{"rpelcnt: 131072,262143", 4294950912u}}) {
        Info found =
            identify(calsHeader(writtenRecords("rtype: 1", "rorient: 000,270", c.rpelcnt)));
        ASSERT_EQ(found.result, resultSuccess) << c.rpelcnt;
        EXPECT_EQ(found.info.imageBytes, c.imageBytes) << c.rpelcnt;
    }
}

TEST(FltInfo, RefusesSizesNoHostCanUse) {
    struct Case {
        const char* rpelcnt;
        ResultCode result;
    };
    // The refusals must come before anything is stored, so the whole FileInfo is compared. The
    // overflow limit is met exactly by 131072 x 262144: 16384 bytes times 262144 rows is 2 to the
    // 32nd, one more than a uint32_t can hold. The width 4294967295 does not fit a positive
    // int32_t and counts as a damaged header, not as an image too large.
    FileInfo before = hostBytes();
    // A size of 0 or less, or an unreadable one (-1), is a damaged header; bytes that imageBytes
    // cannot count would make a host allocate too little.
    for (const Case& c :
         {Case{"rpelcnt: 0,10", resultBadFormat}, Case{"rpelcnt: 10,0", resultBadFormat},
          Case{"rpelcnt: 2A50,10", resultBadFormat}, Case{"rpelcnt: 2x50,3300", resultBadFormat},
          Case{"rpelcnt: 2550,33OO", resultBadFormat},
          Case{"figid: NONE", resultBadFormat},  // no rpelcnt record: 0 x 0
          Case{"rpelcnt: 200000,200000", resultNotSupported},
          Case{"rpelcnt: 131072,262144", resultNotSupported},
          Case{"rpelcnt: 4294967295,1", resultBadFormat}}) {
        Info found =
            identify(calsHeader(writtenRecords("rtype: 1", "rorient: 000,270", c.rpelcnt)));
        EXPECT_EQ(found.result, c.result) << c.rpelcnt;
        EXPECT_EQ(std::memcmp(&found.info, &before, sizeof before), 0) << c.rpelcnt;
    }
}

TEST(FltInfo, ReportsOrientationByTheFirstBitPresent) {
    struct Case {
        std::vector<std::string> records;
        int32_t viewPerspective;
    };
    std::vector<std::string> both = writtenRecords("rtype: 1", "rorient: 270,090");
    // The header now holds two rorient records, this one and 270,090 further on. Alone they give 0
    // and 7; together the orientation that comes first in the table wins, which is 0.
    both[5] = "rorient: 000,270";
    std::vector<std::string> none = writtenRecords();
    // Overwrites the rorient record. Without an orientation the result is 2, the same value that
    // 000,090 gives.
    none[7] = "figid: NONE";
    for (const Case& c : {Case{both, 0}, Case{writtenRecords("rtype: 1", "rorient: 270,090"), 7},
                          Case{writtenRecords("rtype: 1", "rorient: 000,090"), 2}, Case{none, 2}}) {
        Info found = identify(calsHeader(c.records));
        ASSERT_EQ(found.result, resultSuccess);
        EXPECT_EQ(found.info.viewPerspective, c.viewPerspective);
    }
}

TEST(FltInfo, FailureLeavesTheFileInfoAsTheHostHadIt) {
    struct Case {
        std::vector<uint8_t> bytes;
        ResultCode result;
    };
    FileInfo before = hostBytes();
    // The 40 blanks are one byte short of the 41 that are read first to recognise a file. The
    // other inputs get further and fail on missing records, an unknown type, an unknown record or
    // a document that does not parse.
    for (const Case& c : {Case{std::vector<uint8_t>(40, ' '), resultReadFailed},
                          Case{calsHeader(writtenRecords(), 10), resultReadFailed},
                          Case{calsHeader(writtenRecords("rtype: 7")), resultBadFormat},
                          Case{calsHeader({"BOGUS: 1"}), resultBadFormat},
                          // An ODA document alone that is not one.
                          Case{oneByteThenZeros(0xA0, 60), resultBadFormat}}) {
        Info found = identify(c.bytes);
        EXPECT_EQ(found.result, c.result);
        EXPECT_EQ(std::memcmp(&found.info, &before, sizeof before), 0);
        EXPECT_TRUE(doubles::files().isOpen(found.file));
    }
}

TEST(FltInfo, ReadsFromTheStartAndLeavesTheHostsFileOpen) {
    // Starting at 700 puts the file in the middle of a header record, so a read without a seek to
    // the start would not find the width.
    Info found = identify(withBody(calsHeader(writtenRecords())), 700);
    ASSERT_EQ(found.result, resultSuccess);
    EXPECT_EQ(found.info.width, 2550);
    EXPECT_TRUE(doubles::files().isOpen(found.file));
    EXPECT_EQ(doubles::files().countCalls(doubles::FileOperation::close), 0);
    // Behind record 11, where the header reader stopped.
    EXPECT_EQ(doubles::files().positionOf(found.file), 1408);

    // Too short for the first read: the position ends at the file's 40 bytes, and is not put back
    // on failure.
    found = identify(std::vector<uint8_t>(40, ' '));
    EXPECT_EQ(doubles::files().positionOf(found.file), 40);
}

TEST(FltInfo, DescribesType2FilesAndOdaDocumentsAloneAsTiled) {
    struct Case {
        bool withTextHeader;
        int32_t resolution;
        int32_t viewPerspective;
    };
    std::vector<uint8_t> type2 = savedThroughDoubles(formatCalsTiled, 1100, 600, 400);
    // The document alone carries no density or orientation that our writer puts there.
    for (const Case& c : {Case{true, 400, 0}, Case{false, 200, 8}}) {
        // The text header is 16 records of 128 bytes, so dropping 2048 bytes leaves the ODA
        // document alone. Its resolution and orientation then fall back to 200 and 8, although the
        // file was saved with 400.
        std::vector<uint8_t> bytes(type2.begin() + (c.withTextHeader ? 0 : 2048), type2.end());
        Info found = identify(bytes);
        ASSERT_EQ(found.result, resultSuccess);
        EXPECT_EQ(found.info.format, formatCalsTiled);
        EXPECT_STREQ(found.info.name, "CCITT G4,Tiled");
        EXPECT_EQ(found.info.width, 1100);
        EXPECT_EQ(found.info.height, 600);
        EXPECT_EQ(found.info.xResolution, c.resolution);
        EXPECT_EQ(found.info.yResolution, c.resolution);
        EXPECT_EQ(found.info.viewPerspective, c.viewPerspective);
    }
}

TEST(FltInfo, DescribesAGroup4TileFile) {
    std::vector<uint8_t> bytes = savedThroughDoubles(formatG4TileFile, 1600, 1200, 300);
    Info found = identify(bytes);
    ASSERT_EQ(found.result, resultSuccess);
    EXPECT_EQ(found.info.format, formatG4TileFile);
    EXPECT_STREQ(found.info.name, "CCITT G4");
    EXPECT_EQ(found.info.width, 1600);
    EXPECT_EQ(found.info.height, 1200);
    EXPECT_EQ(found.info.bitsPerPixel, 1);
    // The 1600 pixels make 200 bytes a row, already a multiple of four, so no padding is added.
    EXPECT_EQ(found.info.imageBytes, 200u * 1200);
    EXPECT_EQ(found.info.xResolution, 300);
    EXPECT_EQ(found.info.yResolution, 300);
    EXPECT_EQ(found.info.viewPerspective, 0);
    EXPECT_EQ(found.info.reserved64, 0);
    EXPECT_EQ(doubles::files().positionOf(found.file), 41);

    // Without the orientation mark the image is turned, as the loader marks it.
    bytes[33] = 0x01;
    found = identify(bytes);
    ASSERT_EQ(found.result, resultSuccess);
    EXPECT_EQ(found.info.viewPerspective, 8);
}

TEST(ViewPerspectiveFromFlags, TakesTheFirstBitInTableOrder) {
    // The table order is not numeric: 0x80 wins over 0x20, and 0x20 wins over 0x100. Reordering
    // the table would change the answer for files with several orientation bits. With no known
    // bit, as for 0 and 0x800, the answer is 2.
    EXPECT_EQ(viewPerspectiveFromFlags(0x1 | 0x400), 0);
    EXPECT_EQ(viewPerspectiveFromFlags(0x400), 7);
    EXPECT_EQ(viewPerspectiveFromFlags(0x20 | 0x100), 8);
    EXPECT_EQ(viewPerspectiveFromFlags(0x80 | 0x20), 3);
    EXPECT_EQ(viewPerspectiveFromFlags(0), 2);
    EXPECT_EQ(viewPerspectiveFromFlags(0x800), 2);
}

TEST(DllMain, SucceedsForEveryReason) {
    // The return value matters on process attach, where Windows gives up loading the DLL if it
    // gets 0.
    for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1);
}

}  // namespace
