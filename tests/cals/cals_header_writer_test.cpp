/*
 * Writes CALS headers into an in-memory file and compares the bytes with the records built by the
 * fixture. Most tests go through writeHeader, which starts from a fresh file and returns both the
 * result and whatever reached the file. That makes visible at which point a refusal happens: kind
 * and pixel counts are checked before the first record, the view perspective only once seven
 * records are out. Write faults are injected by call number, which equals the record number
 * because the writer makes one call per record. The last test reads the headers back through
 * readCalsHeader.
 */
#include "cals/cals_header_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/file_identification.h"
#include "host/file_service.h"
#include "host/orientation.h"
#include "tests/cals/cals_header_fixture.h"
#include "tests/doubles/memory_files.h"
#include "tests/support/handle_calls.h"

namespace {

struct Written {
    ResultCode result;
    std::vector<uint8_t> bytes;
};

// The other fields stay zero and there are no pixels, so the header can depend on nothing but
// these four values.
Bitmap makeBitmap(int32_t width, int32_t height, int32_t resolution, int32_t viewPerspective) {
    Bitmap bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.resolution = resolution;
    bitmap.viewPerspective = viewPerspective;
    return bitmap;
}

// The reset comes first, so the file starts empty and write calls are counted from zero for each
// header, also inside loops.
int32_t createFile() {
    doubles::files().reset();
    return doubles::files().open("page.cal", fileFlagsForSave, fileModeWrite);
}

// The contents are fetched even when writing fails, since the refusal tests check how many bytes
// got out.
Written writeHeader(Bitmap bitmap, CalsKind kind = calsKindType1) {
    int32_t file = createFile();
    Written written;
    written.result = writeCalsHeader(file, bitmap, kind);
    written.bytes = doubles::files().contents("page.cal");
    return written;
}

// Records count from 1: number 8 covers bytes 896 to 1023. Trailing blanks are cut; for a blank
// record find_last_not_of gives npos, and npos + 1 is 0, which leaves an empty string.
std::string recordText(const std::vector<uint8_t>& bytes, int32_t number) {
    std::string record(bytes.begin() + (number - 1) * 128, bytes.begin() + number * 128);
    return record.substr(0, record.find_last_not_of(' ') + 1);
}

TEST(CalsHeaderWriter, WritesTheSixteenRecordsOfType1) {
    Written written = writeHeader(makeBitmap(2550, 3300, 300, 0));
    ASSERT_EQ(written.result, resultSuccess);
    EXPECT_EQ(written.bytes, fixture::calsHeader(fixture::writtenRecords()));
    EXPECT_EQ(doubles::files().countCalls(doubles::FileOperation::write), 16);
}

TEST(CalsHeaderWriter, WritesType2InRecord7AndNothingBehind) {
    // The tiled tail is the ODA body writer's, written by the tiled saver.
    Written written = writeHeader(makeBitmap(2550, 3300, 300, 0), calsKindTiled);
    ASSERT_EQ(written.result, resultSuccess);
    EXPECT_EQ(written.bytes, fixture::calsHeader(fixture::writtenRecords("rtype: 2")));
}

// The empty file shows that the kind is checked before record 1 and not when record 7 is due.
TEST(CalsHeaderWriter, RefusesOtherKindsWithoutWriting) {
    for (CalsKind kind : {calsKindOdaAlone, 3, -1}) {
        Written written = writeHeader(makeBitmap(10, 10, 300, 0), kind);
        EXPECT_EQ(written.result, resultNotSupported) << kind;
        EXPECT_TRUE(written.bytes.empty()) << kind;
    }
}

TEST(CalsHeaderWriter, WritesTheOrientationOfEveryViewPerspective) {
    // Indexed by view perspective. Entry 6 is null because that value has no orientation, and the
    // loop skips it.
    const char* expected[] = {"rorient: 000,270",
                              "rorient: 180,090",
                              "rorient: 000,090",
                              "rorient: 180,270",
                              "rorient: 090,270",
                              "rorient: 090,090",
                              nullptr,
                              "rorient: 270,090",
                              "rorient: 270,270"};
    for (int32_t view = 0; view <= 8; ++view) {
        if (!expected[view]) continue;
        Written written = writeHeader(makeBitmap(10, 10, 300, view));
        ASSERT_EQ(written.result, resultSuccess) << view;
        EXPECT_EQ(recordText(written.bytes, 8), expected[view]) << view;
    }
}

TEST(CalsHeaderWriter, RefusesViewPerspectivesWithoutOrientationAfterRecord7) {
    for (int32_t view : {6, -1, 9}) {
        Written written = writeHeader(makeBitmap(10, 10, 300, view));
        EXPECT_EQ(written.result, resultNotSupported) << view;
        // 896 bytes are 7 * 128: records 1 to 7 are already in the file when the orientation for
        // record 8 turns out to be missing.
        EXPECT_EQ(written.bytes.size(), 896u) << view;
    }
}

// The cases sit on both sides of each limit, and a limit belongs to the lower step: 220 gives 200
// and 221 gives 240. Zero and negative values take the lowest step, so -300 gives 200 and not 300.
// Above 900 the result is 1200.
TEST(CalsHeaderWriter, QuantisesTheDensity) {
    struct Case {
        int32_t resolution;
        const char* text;
    };
    for (const Case& c :
         {Case{-300, "rdensty: 0200"}, Case{0, "rdensty: 0200"}, Case{220, "rdensty: 0200"},
          Case{221, "rdensty: 0240"}, Case{270, "rdensty: 0240"}, Case{271, "rdensty: 0300"},
          Case{350, "rdensty: 0300"}, Case{351, "rdensty: 0400"}, Case{500, "rdensty: 0400"},
          Case{501, "rdensty: 0600"}, Case{900, "rdensty: 0600"}, Case{901, "rdensty: 1200"},
          Case{1200, "rdensty: 1200"}, Case{100000, "rdensty: 1200"}}) {
        Written written = writeHeader(makeBitmap(10, 10, c.resolution, 0));
        ASSERT_EQ(written.result, resultSuccess) << c.resolution;
        EXPECT_EQ(recordText(written.bytes, 10), c.text) << c.resolution;
    }
}

TEST(CalsHeaderWriter, WritesPixelCountsAsSixDigits) {
    EXPECT_EQ(recordText(writeHeader(makeBitmap(0, 99999, 300, 0)).bytes, 9),
              "rpelcnt: 000000,099999");
    EXPECT_EQ(recordText(writeHeader(makeBitmap(10001, 7, 300, 0)).bytes, 9),
              "rpelcnt: 010001,000007");
}

// The largest count accepted is 99999, although the field has six digits. Both kinds refuse larger
// or negative counts before writing anything.
TEST(CalsHeaderWriter, RefusesPixelCountsTheRecordCannotHoldWithoutWriting) {
    for (Bitmap bitmap : {makeBitmap(100000, 10, 300, 0), makeBitmap(10, 100000, 300, 0),
                          makeBitmap(-1, 10, 300, 0), makeBitmap(10, -1, 300, 0)}) {
        for (CalsKind kind : {calsKindType1, calsKindTiled}) {
            Written written = writeHeader(bitmap, kind);
            EXPECT_EQ(written.result, resultNotSupported);
            EXPECT_TRUE(written.bytes.empty());
        }
    }
}

TEST(CalsHeaderWriter, StopsAtAShortWrite) {
    // The first and last records, and the three whose text depends on the bitmap.
    for (int32_t record : {1, 8, 9, 10, 16}) {
        int32_t file = createFile();
        doubles::files().injectFault(doubles::FileOperation::write, record, doubles::Fault::short_);
        EXPECT_EQ(writeCalsHeader(file, makeBitmap(2550, 3300, 300, 0), calsKindType1),
                  resultWriteFailed);
        EXPECT_EQ(doubles::files().countCalls(doubles::FileOperation::write), record);
        // The records before it, and all but one byte of the one that came back short.
        std::vector<uint8_t> expected = fixture::calsHeader(fixture::writtenRecords());
        // For record 8 this leaves 8 * 128 - 1 = 1023 bytes.
        expected.resize(static_cast<std::size_t>(record * 128 - 1));
        EXPECT_EQ(doubles::files().contents("page.cal"), expected) << record;
    }
}

TEST(CalsHeaderWriter, HeadersReadBackAsWritten) {
    for (int32_t view : {0, 1, 2, 3, 4, 5, 7, 8}) {
        int32_t file = createFile();
        // The resolution 333 falls in the step from 271 to 350, so it reads back as 300 and not as
        // given.
        ASSERT_EQ(writeCalsHeader(file, makeBitmap(4321, 99999, 333, view), calsKindType1),
                  resultSuccess);
        StreamDescriptor descriptor;
        // Starts as the other kind, so calsKindType1 below must come from the reader.
        CalsKind kind = calsKindTiled;
        ASSERT_EQ(readCalsHeader(file, &descriptor, &kind), resultSuccess) << view;
        EXPECT_EQ(kind, calsKindType1);
        EXPECT_EQ(descriptor.width, 4321);
        EXPECT_EQ(descriptor.height, 99999);
        EXPECT_EQ(descriptor.xResolution, 300);
        EXPECT_EQ(descriptor.yResolution, 300);
        // Closes the circle: the view perspective became record 8, the record became a flag, and
        // the flag must lead back to the same number.
        EXPECT_EQ(viewPerspectiveFromFlags(descriptor.flags), view);
    }
}

}  // namespace
