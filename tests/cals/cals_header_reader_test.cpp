// The CALS header as identification reads it: the text header, or the ODA scan for 0xA0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dispatch/file_identification.h"
#include "tests/cals/cals_header_fixture.h"
#include "tests/doubles/memory_files.h"
#include "tests/support/handle_calls.h"

namespace {

using fixture::calsHeader;
using fixture::writtenRecords;

// A kind no header produces: shows whether the reader wrote the kind at all.
constexpr CalsKind kindUntouched = 77;

// What one call of readCalsHeader left behind, kept for failed reads too, because several tests
// check the kind or descriptor after an error.
struct Read {
    ResultCode result;
    CalsKind kind;
    StreamDescriptor descriptor;
};

// Puts the bytes into the in-memory file system as its one file and reads the header through a
// host handle.
Read readFile(const std::vector<uint8_t>& bytes) {
    doubles::files().reset();
    doubles::files().put("page.cal", bytes);
    int32_t file = doubles::files().openForHost("page.cal");
    Read read{};
    // The descriptor starts as 0xEE bytes, so a field the reader forgets to set shows up as a
    // wrong value instead of passing as zero.
    std::memset(&read.descriptor, 0xEE, sizeof read.descriptor);
    read.kind = kindUntouched;
    read.result = readCalsHeader(file, &read.descriptor, &read.kind);
    return read;
}

// Replaces one record, counted from 1 as in the format, so number 7 is index 6. A list that is too
// short grows with empty records first. The list is taken by value, so the shared base list stays
// unchanged.
std::vector<std::string> withRecord(std::vector<std::string> records, std::size_t number,
                                    const std::string& text) {
    if (records.size() < number) records.resize(number);
    records[number - 1] = text;
    return records;
}

TEST(CalsHeaderReader, ReadsAHeaderAsWritten) {
    Read read = readFile(calsHeader(writtenRecords()));
    ASSERT_EQ(read.result, resultSuccess);
    EXPECT_EQ(read.kind, calsKindType1);
    EXPECT_EQ(read.descriptor.format, formatCalsType1);
    EXPECT_EQ(read.descriptor.bitsPerPixel, 1);
    EXPECT_EQ(read.descriptor.width, 2550);
    EXPECT_EQ(read.descriptor.height, 3300);
    EXPECT_EQ(read.descriptor.xResolution, 300);
    EXPECT_EQ(read.descriptor.yResolution, 300);
    EXPECT_EQ(read.descriptor.flags, 0x1u);
    EXPECT_EQ(read.descriptor.dataOffset, 0);
}

// One file reads well, one is too short for the first read and one has an unknown keyword. The
// defaults must be there after each, so the reset cannot depend on how far reading gets.
TEST(CalsHeaderReader, ResetsTheDescriptorOnEveryPath) {
    for (const auto& bytes :
         {calsHeader(writtenRecords()), std::vector<uint8_t>(3, 'x'), calsHeader({"bogus: 1"})}) {
        Read read = readFile(bytes);
        EXPECT_EQ(read.descriptor.format, formatCalsType1);
        EXPECT_EQ(read.descriptor.bitsPerPixel, 1);
        EXPECT_EQ(read.descriptor.dataOffset, 0);
        std::vector<uint8_t> zeros(sizeof read.descriptor.zero, 0);
        EXPECT_EQ(std::memcmp(read.descriptor.zero, zeros.data(), zeros.size()), 0);
    }
}

// The notes record in second place ends the header. The blank records that calsHeader adds behind
// it are therefore no error, although a blank record before notes is one.
TEST(CalsHeaderReader, LeavesFieldsWithoutRecordsAtZero) {
    Read read = readFile(calsHeader({"rtype: 2", "notes: NONE"}));
    ASSERT_EQ(read.result, resultSuccess);
    EXPECT_EQ(read.kind, calsKindTiled);
    EXPECT_EQ(read.descriptor.width, 0);
    EXPECT_EQ(read.descriptor.height, 0);
    EXPECT_EQ(read.descriptor.xResolution, 0);
    EXPECT_EQ(read.descriptor.yResolution, 0);
    EXPECT_EQ(read.descriptor.flags, 0u);
}

// Eleven records are 11 * 128 = 1408 bytes. With one byte less, record 11 comes back short and the
// read fails, even though it holds just the notes.
TEST(CalsHeaderReader, NeedsOnlyElevenRecords) {
    std::vector<uint8_t> bytes = calsHeader(writtenRecords(), 11);
    ASSERT_EQ(bytes.size(), 1408u);
    EXPECT_EQ(readFile(bytes).result, resultSuccess);
    bytes.pop_back();
    EXPECT_EQ(readFile(bytes).result, resultReadFailed);
}

// Files of 0 and 7 bytes fail at the first read of 8 bytes. The file of exactly 8 bytes passes
// that read and fails at record 1, which needs 128.
TEST(CalsHeaderReader, RefusesFilesShorterThanTheFirstRecord) {
    EXPECT_EQ(readFile({}).result, resultReadFailed);
    EXPECT_EQ(readFile(std::vector<uint8_t>(7, ' ')).result, resultReadFailed);
    EXPECT_EQ(readFile({'r', 't', 'y', 'p', 'e', ':', ' ', '1'}).result, resultReadFailed);
}

TEST(CalsHeaderReader, StopsAtAShortRead) {
    doubles::files().reset();
    doubles::files().put("page.cal", calsHeader(writtenRecords()));
    int32_t file = doubles::files().openForHost("page.cal");
    // Reads: the first 8 bytes, then records 1 to 11; record 4 comes back short.
    doubles::files().injectFault(doubles::FileOperation::read, 5, doubles::Fault::short_);
    StreamDescriptor descriptor;
    CalsKind kind = kindUntouched;
    EXPECT_EQ(readCalsHeader(file, &descriptor, &kind), resultReadFailed);
    // Five calls in total mean that the short record is neither tried again nor followed by a read
    // of record 5.
    EXPECT_EQ(doubles::files().countCalls(doubles::FileOperation::read), 5);
}

// A header and what reading it gives.
struct RecordCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // Lists with fewer than 16 entries are filled up with blank records by calsHeader.
    std::vector<std::string> records;
    ResultCode result;
    // Checked on failure as well. A failure before the rtype record leaves kindUntouched, while
    // one in record 8 or later comes after record 7 has set the kind.
    CalsKind kind;
    // Sizes, resolution and flags are compared on success only; the zeros in failing rows are
    // placeholders. A value with a letter in it, such as 2A50, reads as -1 without failing the
    // header.
    int32_t width;
    int32_t height;
    // Expected in both directions, since a density record holds a single number.
    int32_t resolution;
    // Orientation records add their bits: 090,090 gives 0x100 and a later 000,270 gives 0x1,
    // together 0x101.
    uint32_t flags;
};

class CalsHeaderRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(CalsHeaderRecords, Read) {
    const RecordCase& c = GetParam();
    Read read = readFile(calsHeader(c.records));
    EXPECT_EQ(read.result, c.result);
    EXPECT_EQ(read.kind, c.kind);
    // After an error the result and the kind are the whole expectation; how many fields were
    // filled by then is left open here.
    if (c.result != resultSuccess) return;
    EXPECT_EQ(read.descriptor.width, c.width);
    EXPECT_EQ(read.descriptor.height, c.height);
    EXPECT_EQ(read.descriptor.xResolution, c.resolution);
    EXPECT_EQ(read.descriptor.yResolution, c.resolution);
    EXPECT_EQ(read.descriptor.flags, c.flags);
}

// Base for most rows, which replace one or two of its records so that the expected values differ
// just where the changed record matters. Unchanged, it reads as 2550 by 3300 at 300 with flags
// 0x1.
const std::vector<std::string> written = writtenRecords();
const std::string carriageReturn = "\r";

// Position matters: the same unknown keyword is an error in record 9 but accepted in records 10
// and 11. A blank record fails before notes and passes after it. A missing value fails the read,
// whereas a malformed number gives -1. Brackets are skipped, so [300] is 300 and [] is 0. For a
// known rotation, a second orientation value other than 270 counts as 090: 090,180 gives 0x100,
// the same as 090,090. When two rtype records disagree, the later one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalsHeaderRecords,
    testing::Values(
        RecordCase{"AnyOrderAndOtherSpellings",
                   {"rdensity: 200", "srcgrph: NONE", "rpelcnt: 10,20", "dtype: 2", "notes: NONE",
                    "rorient: 090,270"},
                   resultSuccess,
                   calsKindTiled,
                   10,
                   20,
                   200,
                   0x10},
        RecordCase{
            "SkippedKeywordsAnywhere",
            {"specversion: MIL-R-28002C", "moduleid: X", "rtype: 1", "txtdocid: Y", "rpelcnt: 5,6",
             "didid: Z", "notes: NONE", "specversion: 2", "moduleid: 3", "txtdocid: 4", "didid: 5"},
            resultSuccess,
            calsKindType1,
            5,
            6,
            0,
            0},
        RecordCase{"UnknownKeywordInRecord9", withRecord(written, 9, "bogus: 1"), resultBadFormat,
                   calsKindType1, 0, 0, 0, 0},
        RecordCase{"UnknownKeywordInRecord10", withRecord(written, 10, "bogus: 1"), resultSuccess,
                   calsKindType1, 2550, 3300, 0, 0x1},
        RecordCase{"UnknownKeywordInRecord11", withRecord(written, 11, "bogus: 1"), resultSuccess,
                   calsKindType1, 2550, 3300, 300, 0x1},
        RecordCase{"KeywordsAreCaseSensitive", withRecord(written, 7, "RTYPE: 1"), resultBadFormat,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"ShorterSpellingIsUnknown", withRecord(written, 7, "rtyp: 1"), resultBadFormat,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"LongerSpellingIsUnknown", withRecord(written, 7, "rtypes: 1"), resultBadFormat,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"EmptyRecordAfterNotes",
                   withRecord(withRecord(written, 10, "notes: NONE"), 11, ""), resultSuccess,
                   calsKindType1, 2550, 3300, 0, 0x1},
        RecordCase{"EmptyRecordBeforeNotes", withRecord(written, 6, ""), resultReadFailed,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"BracketedType", withRecord(written, 7, "rtype: [1]"), resultSuccess,
                   calsKindType1, 2550, 3300, 300, 0x1},
        RecordCase{"TypeFollowedByCarriageReturn",
                   withRecord(written, 7, "rtype: 1" + carriageReturn), resultBadFormat,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"TypeThree", withRecord(written, 7, "rtype: 3"), resultBadFormat, kindUntouched,
                   0, 0, 0, 0},
        RecordCase{"TypeWithoutValue", withRecord(written, 7, "rtype:"), resultReadFailed,
                   kindUntouched, 0, 0, 0, 0},
        RecordCase{"NoTypeLeavesTheKind", withRecord(written, 7, "figid: NONE"), resultSuccess,
                   kindUntouched, 2550, 3300, 300, 0x1},
        RecordCase{"LastTypeRecordDecides", withRecord(written, 6, "rtype: 2"), resultSuccess,
                   calsKindType1, 2550, 3300, 300, 0x1},
        RecordCase{"PixelCountWithOneValue", withRecord(written, 9, "rpelcnt: 2550"),
                   resultReadFailed, calsKindType1, 0, 0, 0, 0},
        RecordCase{"OrientationWithOneValue", withRecord(written, 8, "rorient: 000"),
                   resultReadFailed, calsKindType1, 0, 0, 0, 0},
        RecordCase{"DensityWithoutValue", withRecord(written, 10, "rdensty:"), resultReadFailed,
                   calsKindType1, 0, 0, 0, 0},
        RecordCase{"InvalidWidthIsNoError", withRecord(written, 9, "rpelcnt: 2A50,3300"),
                   resultSuccess, calsKindType1, -1, 3300, 300, 0x1},
        RecordCase{"BracketsAndLetters", withRecord(written, 10, "rdensty: [300]"), resultSuccess,
                   calsKindType1, 2550, 3300, 300, 0x1},
        RecordCase{"LetterOInDensity", withRecord(written, 10, "rdensty: 3O0"), resultSuccess,
                   calsKindType1, 2550, 3300, -1, 0x1},
        RecordCase{"ByteAbove127InDensity",
                   withRecord(written, 10,
                              "rdensty: 3\xB0"
                              "0"),
                   resultSuccess, calsKindType1, 2550, 3300, -1, 0x1},
        RecordCase{"OnlyBrackets", withRecord(written, 10, "rdensty: []"), resultSuccess,
                   calsKindType1, 2550, 3300, 0, 0x1},
        RecordCase{"OtherDelimiters", withRecord(written, 9, "\t rpelcnt;;12\t,,34\n"),
                   resultSuccess, calsKindType1, 12, 34, 300, 0x1},
        RecordCase{"TwoOrientationRecords",
                   withRecord(withRecord(written, 8, "rorient: 000,270"), 6, "rorient: 090,090"),
                   resultSuccess, calsKindType1, 2550, 3300, 300, 0x101},
        RecordCase{"OrientationWithoutBit", withRecord(written, 8, "rorient: 000,090"),
                   resultSuccess, calsKindType1, 2550, 3300, 300, 0},
        RecordCase{"OtherDirectionReadsAs90", withRecord(written, 8, "rorient: 090,180"),
                   resultSuccess, calsKindType1, 2550, 3300, 300, 0x100},
        RecordCase{"InvalidDirectionReadsAs90", withRecord(written, 8, "rorient: 270,x"),
                   resultSuccess, calsKindType1, 2550, 3300, 300, 0x400},
        RecordCase{"OtherRotationSetsNothing", withRecord(written, 8, "rorient: 045,270"),
                   resultSuccess, calsKindType1, 2550, 3300, 300, 0}),
    [](const testing::TestParamInfo<RecordCase>& param) { return std::string(param.param.name); });

// Each pair must give exactly its own bit, as flags are compared whole. The eighth pair, 000,090,
// has no bit and is covered by OrientationWithoutBit in the table.
TEST(CalsHeaderReader, OrientationRecordsGiveTheirBits) {
    struct Case {
        const char* text;
        uint32_t bit;
    };
    for (const Case& c : {Case{"rorient: 000,270", 0x1}, Case{"rorient: 090,270", 0x10},
                          Case{"rorient: 180,270", 0x80}, Case{"rorient: 270,270", 0x20},
                          Case{"rorient: 090,090", 0x100}, Case{"rorient: 180,090", 0x200},
                          Case{"rorient: 270,090", 0x400}}) {
        Read read = readFile(calsHeader(withRecord(writtenRecords(), 8, c.text)));
        ASSERT_EQ(read.result, resultSuccess) << c.text;
        EXPECT_EQ(read.descriptor.flags, c.bit) << c.text;
    }
}

TEST(CalsHeaderReader, ZeroBytesEndARecordsText) {
    // Record 7 starts at byte 6 * 128 = 768 and its text "rtype: 1" takes 8 bytes, so the zeros
    // run from byte 776 to the record's end at 896.
    std::vector<uint8_t> bytes = calsHeader(writtenRecords());
    // Record 7 padded with zero bytes instead of blanks, and a stray token after them.
    std::fill(bytes.begin() + 768 + 8, bytes.begin() + 896, 0);
    // Byte 868 still lies in record 7 but behind the zeros, so the text must end at the first zero
    // and not merely skip over it.
    std::memcpy(bytes.data() + 768 + 100, "junk", 4);
    Read read = readFile(bytes);
    EXPECT_EQ(read.result, resultSuccess);
    EXPECT_EQ(read.kind, calsKindType1);
}

TEST(CalsHeaderReader, TokensStayInsideTheirRecord) {
    // Record 9 ends in the middle of its value; the digits of record 10 must not join it.
    std::vector<std::string> records = writtenRecords();
    // The 119 blanks and the 9 characters of "rpelcnt:5" fill the 128 bytes exactly, which puts
    // the 5 in the record's last byte.
    records[8] = std::string(119, ' ') + "rpelcnt:5";
    // If the text ran on across the boundary, the value would read as 50,7 and the header would
    // pass.
    records[9] = "0,7" + std::string(100, ' ') + "rdensty: 300";
    Read read = readFile(calsHeader(records));
    EXPECT_EQ(read.result, resultReadFailed);
    // The width is stored before the height is found missing, so it holds 5 although the read
    // fails.
    EXPECT_EQ(read.descriptor.width, 5);
}

// 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1. A huge number is therefore not
// reported the way a malformed one is, as -1.
TEST(CalsHeaderReader, WrapsHugeNumbersAt32Bits) {
    Read read = readFile(calsHeader(withRecord(writtenRecords(), 9, "rpelcnt: 4294967297,1")));
    ASSERT_EQ(read.result, resultSuccess);
    EXPECT_EQ(read.descriptor.width, 1);
}

TEST(CalsHeaderReader, HandsAFileBeginningWithA0ToTheOdaScan) {
    // A text header behind the 0xA0 byte is never read as one.
    std::vector<uint8_t> bytes = calsHeader(writtenRecords());
    // Only the first byte changes; the rest is still a valid text header, so a reader that fell
    // back to the text after a failed scan would wrongly succeed. The kind is set even though the
    // scan finds nothing usable.
    bytes[0] = 0xA0;
    Read read = readFile(bytes);
    EXPECT_NE(read.result, resultSuccess);
    EXPECT_EQ(read.kind, calsKindOdaAlone);
}

}  // namespace
