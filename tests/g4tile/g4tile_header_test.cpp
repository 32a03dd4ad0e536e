// The header parse with its conversions, and the header writer.
#include "g4tile/g4tile_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "g4tile/g4tile_bytes.h"
#include "tests/doubles/memory_files.h"
#include "tests/support/handle_calls.h"

namespace {

// The header of a 1600 x 1200 image at 300 dots per inch, as the format lays it out.
const std::vector<uint8_t> workedExample = {
    0x80, 0x00, 0x00, 0x00, 0xB0, 0x04, 0xC8, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x0C, 0x00,
    0xB0, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00,
    0x00, 0x01, 0x68, 0x45, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x2C, 0x01, 0x00};

// Returns only the result code and drops the parsed values, for tests that ask just whether a
// header is accepted. The parse gets a bare pointer without a length, so the vector must hold all
// 41 header bytes.
ResultCode check(const std::vector<uint8_t>& bytes) {
    G4TileHeaderValues header;
    return parseG4TileHeader(bytes.data(), &header);
}

// Works on a copy, so workedExample stays as it is and calls can be nested to change several
// fields. A patch that runs past the end throws from at() and does not lengthen the header.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
    for (size_t i = 0; i < with.size(); ++i) bytes.at(at + i) = with[i];
    return bytes;
}

// The expected numbers tie the fields together: 1600 x 1200 takes 4 x 3 = 12 tiles, so the tile
// table ends at 128 + 4 * 12 = 176, and six more 4-byte entries put the tile data at 200.
TEST(G4TileHeaderCheck, ParsesWorkedExampleAndLeavesTheBytesAlone) {
    const std::vector<uint8_t> bytes = workedExample;
    G4TileHeaderValues header;
    ASSERT_EQ(parseG4TileHeader(bytes.data(), &header), resultSuccess);
    // Bytes 6 and 7 hold C8 00, which is 200 bytes per row, and the parse turns that into 200 * 8
    // = 1600 pixels. The width class is scaled in the same way, from a stored 128 to 1024, while
    // the height class stays at its stored 192.
    EXPECT_EQ(header.width, 1600);
    EXPECT_EQ(header.height, 1200);
    EXPECT_EQ(header.dataOffset, 200u);
    EXPECT_EQ(header.resolution, 300);
    EXPECT_EQ(header.widthClass, 1024);
    EXPECT_EQ(header.heightClass, 192);
    EXPECT_EQ(header.headerFlag, 1);
    EXPECT_EQ(header.secondTableOffset, 176u);
    EXPECT_EQ(header.orientationMark, 0x4568u);
    EXPECT_EQ(header.secondTableCount, 6);
    EXPECT_EQ(header.tileCountByte, 12);
    EXPECT_EQ(header.tableKind, 4);
    // Guards against converting the byte order in place, which would show here as changed input.
    EXPECT_EQ(bytes, workedExample);
}

TEST(G4TileHeaderCheck, RefusalLeavesTheValuesAlone) {
    G4TileHeaderValues header{};
    // 77 is no multiple of 8, so no parsed width can equal it, and a value written before the
    // refusal would be noticed.
    header.width = 77;
    ASSERT_EQ(parseG4TileHeader(patched(workedExample, 0, {0x02}).data(), &header),
              resultBadFormat);
    EXPECT_EQ(header.width, 77);
}

// A saver that records the width rounded down but lays out the tables for the true width: a
// width 1 to 7 past a multiple of 512 has one column of tiles more than the recorded width.
TEST(G4TileHeaderCheck, ReadsTheWidthThatTheTablesAreLaidOutFor) {
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        uint16_t width;
    };
    // 1025 x 1200 recorded as 128 bytes: T = 3 x 3, C = 6, table end 164, data at 188.
    const std::vector<uint8_t> rounded = patched(
        patched(patched(patched(workedExample, 6, {0x80, 0x00}), 8, {0x00, 0x00, 0x00, 0xBC}), 12,
                {0x09}),
        14, {0xA4, 0x00, 0x00, 0x00});
    // The width grows by one byte, from 1024 to 1032 pixels, only when tile count, table end and
    // data offset all fit three columns. The next four rows each change one of these fields and
    // must keep 1024. For two columns they would be 2 x 3 = 6 tiles, table end 128 + 24 = 152
    // (0x98) and data at 152 + 24 = 176 (0xB0). A width of 0x81 = 129 bytes is already 1032 pixels
    // and is not raised again.
    const Case cases[] = {
        {"laid out for 1025", rounded, 1032},
        {"our own 1024: tables for two columns", patched(rounded, 8, {0, 0, 0, 0xB0}), 1024},
        {"table end for two columns", patched(rounded, 14, {0x98}), 1024},
        {"data area elsewhere", patched(rounded, 8, {0x00, 0x00, 0x00, 0xC0}), 1024},
        {"tile count of two columns", patched(rounded, 12, {0x06}), 1024},
        {"width not a multiple of 512", patched(rounded, 6, {0x81, 0x00}), 1032},
        {"worked example", workedExample, 1600},
    };
    for (const Case& c : cases) {
        G4TileHeaderValues header;
        ASSERT_EQ(parseG4TileHeader(c.header.data(), &header), resultSuccess) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
    }
}

TEST(G4TileHeaderCheck, ConvertsReservedBigEndianFieldAndAcceptsAnyValue) {
    G4TileHeaderValues header;
    // Four different bytes make the order visible, which the zeros of the worked example cannot
    // do.
    ASSERT_EQ(
        parseG4TileHeader(patched(workedExample, 22, {0x12, 0x34, 0x56, 0x78}).data(), &header),
        resultSuccess);
    EXPECT_EQ(header.reserved22, 0x12345678u);
}

TEST(G4TileHeaderCheck, ReadsResolutionByHeaderKind) {
    struct Case {
        std::vector<uint8_t> headerKind;
        std::vector<uint8_t> resolution;
        uint16_t expected;
    };
    // Kind 1 stores the resolution high byte first and kind 0x80 low byte first, so the same bytes
    // 01 2C give 300 in one and 0x2C01 = 11265 in the other. A stored 0 means 200 in both kinds.
    const Case cases[] = {
        {{0x01, 0, 0, 0}, {0x01, 0x2C}, 300}, {{0x80, 0, 0, 0}, {0x01, 0x2C}, 11265},
        {{0x01, 0, 0, 0}, {0x00, 0x00}, 200}, {{0x80, 0, 0, 0}, {0x00, 0x00}, 200},
        {{0x80, 0, 0, 0}, {0x2C, 0x01}, 300}, {{0x01, 0, 0, 0}, {0x00, 0xC8}, 200},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes =
            patched(patched(workedExample, 0, c.headerKind), 38, c.resolution);
        G4TileHeaderValues header;
        ASSERT_EQ(parseG4TileHeader(bytes.data(), &header), resultSuccess);
        EXPECT_EQ(header.resolution, c.expected)
            << "kind " << int(c.headerKind[0]) << " bytes " << int(c.resolution[0]) << " "
            << int(c.resolution[1]);
    }
}

TEST(G4TileHeaderCheck, RefusesEachUnacceptableField) {
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Each row spoils one field of an otherwise accepted header, so the refusal can only come from
    // that field. The width row shows an overflow: 0x2000 bytes * 8 = 65536 pixels, which becomes
    // 0 in 16 bits. The flag is read high byte first, so 01 00 counts as 256 and not as 1.
    const Case cases[] = {
        {"header kind 0x80 in the high byte", 0, {0x00, 0x00, 0x00, 0x80}},
        {"header kind 2", 0, {0x02, 0x00, 0x00, 0x00}},
        {"height 0", 4, {0x00, 0x00}},
        {"width 0", 6, {0x00, 0x00}},
        {"width 8192 bytes, 0 pixels in 16 bits", 6, {0x00, 0x20}},
        {"second table count 7", 26, {0x07}},
        {"second table count 0xFF", 26, {0xFF}},
        {"header flag 2", 28, {0x00, 0x02}},
        {"header flag stored little-endian", 28, {0x01, 0x00}},
        {"table kind 5", 36, {0x05}},
        {"table kind 0", 36, {0x00}},
        {"byte 13", 13, {0x01}},
        {"byte 27", 27, {0x01}},
        {"byte 34", 34, {0x01}},
        {"byte 35", 35, {0x80}},
        {"byte 37", 37, {0x01}},
        {"byte 40", 40, {0x01}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(patched(workedExample, c.at, c.bytes)), resultBadFormat) << c.what;
    }
}

TEST(G4TileHeaderCheck, IgnoresFieldsItDoesNotExamine) {
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Some rows give an examined field its other accepted value: header kind 1, second table count
    // 0, header flag 0 and table kind 6. The row at 14 overwrites twelve bytes at once, from the
    // second table offset through the two classes to the reserved field at 22. The last row is
    // 0x1FFF = 8191 bytes, one below the width that overflows.
    const Case cases[] = {
        {0, {0x01, 0x00, 0x00, 0x00}},  // the other header kind
        {12, {0xFF}},
        {14, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {26, {0x00}},
        {28, {0x00, 0x00}},
        {30, {0x68, 0x45, 0x00, 0x01}},
        {30, {0xFF, 0xFF, 0xFF, 0xFF}},
        {36, {0x06}},
        {6, {0xFF, 0x1F}},  // the widest width, 65528 pixels
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(patched(workedExample, c.at, c.bytes)), resultSuccess) << "at " << c.at;
    }
}

TEST(G4TileHeaderCheck, RefusesCalsFiles) {
    std::vector<uint8_t> text(41, ' ');
    const char record[] = "srcdocid: NONE";
    // The terminating zero is left out, so the text runs on into the blanks as it would in a text
    // record.
    std::memcpy(text.data(), record, sizeof record - 1);
    EXPECT_EQ(check(text), resultBadFormat);

    // Read low byte first, A0 80 00 00 is 0x80A0, which is neither of the header kinds accepted
    // above, 1 and 0x80.
    std::vector<uint8_t> oda(41, 0);
    oda[0] = 0xA0;
    oda[1] = 0x80;
    EXPECT_EQ(check(oda), resultBadFormat);
}

class G4TileHeaderWriter : public ::testing::Test {
  protected:
    // The loops below call this again for each case, because the size checks need an empty file
    // and the fault test needs a write count that starts anew.
    void SetUp() override {
        doubles::files().reset();
        file_ = fileOpenForSave();
    }
    static int32_t fileOpenForSave() { return doubles::files().open("out.g4", 0x8302, 0x80); }
    // Only size and resolution are filled in and the pixel pointer stays null, so these tests also
    // show that the header is made without looking at the pixels.
    ResultCode write(int32_t width, int32_t height, int32_t resolution, G4TileHeader* header) {
        bitmap_.width = width;
        bitmap_.height = height;
        bitmap_.resolution = resolution;
        request_.bitmap = &bitmap_;
        return writeG4TileHeader(file_, &request_, header);
    }
    // This is the double's own buffer, so take pointers into it after the write and do not keep
    // them past the next reset.
    const std::vector<uint8_t>& written() const { return doubles::files().contents("out.g4"); }

    int32_t file_ = -1;
    Bitmap bitmap_{};
    SaveRequest request_{};
};

TEST_F(G4TileHeaderWriter, WritesWorkedExampleAndZerosToByte128) {
    G4TileHeader header;
    ASSERT_EQ(write(1600, 1200, 300, &header), resultSuccess);
    // The 41 header bytes are followed by 87 zeros, which puts the first tile table entry at byte
    // 128.
    ASSERT_EQ(written().size(), 128u);
    EXPECT_EQ(std::vector<uint8_t>(written().begin(), written().begin() + 41), workedExample);
    EXPECT_EQ(std::vector<uint8_t>(written().begin() + 41, written().end()),
              std::vector<uint8_t>(87, 0));
    // The record keeps the bytes as written.
    EXPECT_EQ(std::memcmp(&header, workedExample.data(), 41), 0);
}

TEST_F(G4TileHeaderWriter, DerivesFieldsFromSize) {
    struct Case {
        int32_t width, height, resolution;
        uint16_t widthBytes;
        uint8_t tileCountByte, secondTableCount, tableKind;
        uint32_t dataOffset, secondTableOffset;
        uint16_t heightClass, widthClass, resolutionField;
    };
    // For 1025 x 600 the width is 129 bytes and the tiles are 3 x 2 = 6, so the table ends at 128
    // + 24 = 152 and four second entries put the data at 168. In these rows the height class is 64
    // times the tile rows, at most three, the width class 64 times the tile columns, at most two,
    // and the second count is the product of the two capped numbers. Above 252 tiles the count
    // byte is 0 and the table kind 6. Resolution 200 is stored as 0, but 65736 is cut to 16 bits
    // and stored as 200.
    const Case cases[] = {
        {512, 512, 200, 64, 1, 1, 4, 136, 132, 64, 64, 0},
        {8192, 8192, 300, 1024, 0, 6, 6, 1176, 1152, 192, 128, 300},
        {512, 513, 0, 64, 2, 2, 4, 144, 136, 128, 64, 0},
        {512, 1024, 400, 64, 2, 2, 4, 144, 136, 128, 64, 400},
        {512, 1025, 200, 64, 3, 3, 4, 152, 140, 192, 64, 0},
        {513, 512, 200, 65, 2, 2, 4, 144, 136, 64, 128, 0},
        // The width is recorded in whole bytes, rounded up, so every saved column loads back.
        {1001, 100, 200, 126, 2, 2, 4, 144, 136, 64, 128, 0},
        {1025, 600, 200, 129, 6, 4, 4, 168, 152, 128, 128, 0},
        {6144, 10752, 200, 768, 252, 6, 4, 1160, 1136, 192, 128, 0},  // T = 252
        {5632, 11776, 200, 704, 0, 6, 6, 1164, 1140, 192, 128, 0},    // T = 253
        {65528, 65535, 65736, 8191, 0, 6, 6, 65688, 65664, 192, 128, 200},
    };
    for (const Case& c : cases) {
        SetUp();
        G4TileHeader header;
        ASSERT_EQ(write(c.width, c.height, c.resolution, &header), resultSuccess);
        const uint8_t* bytes = written().data();
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(loadLittle32(bytes + atHeaderKind), 128u);
        EXPECT_EQ(loadLittle16(bytes + atHeight), static_cast<uint16_t>(c.height));
        EXPECT_EQ(loadLittle16(bytes + atWidth), c.widthBytes);
        EXPECT_EQ(loadBig32(bytes + atDataOffset), c.dataOffset);
        EXPECT_EQ(bytes[atTileCountByte], c.tileCountByte);
        EXPECT_EQ(loadLittle32(bytes + atSecondTableOffset), c.secondTableOffset);
        EXPECT_EQ(loadLittle16(bytes + atHeightClass), c.heightClass);
        EXPECT_EQ(loadLittle16(bytes + atWidthClass), c.widthClass);
        EXPECT_EQ(bytes[atSecondTableCount], c.secondTableCount);
        EXPECT_EQ(loadBig16(bytes + atHeaderFlag), 1);
        EXPECT_EQ(loadLittle32(bytes + atOrientationMark), 0x4568u);
        EXPECT_EQ(bytes[atTableKind], c.tableKind);
        EXPECT_EQ(loadLittle16(bytes + atResolution), c.resolutionField);
        for (size_t at : {atReserved13, atReserved27, atReserved34, atReserved34 + 1, atReserved37,
                          atReserved40}) {
            EXPECT_EQ(bytes[at], 0) << "byte " << at;
        }
        EXPECT_EQ(loadLittle32(bytes + atReserved22), 0u);
    }
}

TEST_F(G4TileHeaderWriter, WrittenHeaderPassesCheckAndReadsBack) {
    struct Case {
        int32_t width, height, resolution;
        uint16_t loadedWidth, loadedResolution;
    };
    // Widths come back rounded up to whole bytes, 1 as 8 and 1025 as 1032, and resolution 0 comes
    // back as 200. The 8192 row is a multiple of 512, where the parse compares the tables with the
    // width, and a table laid out for 16 columns must not widen it.
    const Case cases[] = {
        {1, 1, 200, 8, 200},          {8, 1, 0, 8, 200},
        {1600, 1200, 300, 1600, 300}, {1025, 700, 72, 1032, 72},
        {8192, 8192, 400, 8192, 400}, {65528, 65535, 1200, 65528, 1200},
    };
    for (const Case& c : cases) {
        SetUp();
        G4TileHeader header;
        ASSERT_EQ(write(c.width, c.height, c.resolution, &header), resultSuccess);
        G4TileHeaderValues reread;
        ASSERT_EQ(parseG4TileHeader(written().data(), &reread), resultSuccess)
            << c.width << " x " << c.height;
        EXPECT_EQ(reread.width, c.loadedWidth);
        EXPECT_EQ(reread.height, c.height);
        EXPECT_EQ(reread.resolution, c.loadedResolution);
    }
}

TEST_F(G4TileHeaderWriter, ReportsShortWrites) {
    for (int32_t failingWrite : {1, 2}) {
        SetUp();
        doubles::files().injectFault(doubles::FileOperation::write, failingWrite,
                                     doubles::Fault::short_);
        G4TileHeader header;
        EXPECT_EQ(write(1600, 1200, 300, &header), resultWriteFailed) << failingWrite;
        // A short write loses one byte here. When the first write fails the file stays at 40
        // bytes, so the zeros must not be attempted after it; when the second fails, 41 + 86 bytes
        // are there.
        EXPECT_EQ(written().size(), failingWrite == 1 ? 40u : 41u + 86u);
    }
}

}  // namespace
