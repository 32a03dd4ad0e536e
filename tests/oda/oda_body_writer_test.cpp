// The document preamble, raster preamble and tile index of the Type 2 body, byte for byte.
#include "oda/oda_body_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/file_service.h"
#include "oda/oda_body_template.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/oda/oda_written_fixtures.h"
#include "tests/support/handle_calls.h"

namespace {

using odafixtures::Bytes;

// The size of the text header. The body tests put spaces in its place, so file positions match
// those of a real file.
constexpr size_t bodyStart = 2048;

struct Written {
    ResultCode result = 0;
    // Stays -1 unless the writer sets it. It is a position in the whole file, while offsets into
    // bytes start at the body.
    int32_t preambleEnd = -1;
    Bytes bytes;  // the file from byte 2048 on
};

Written writeBody(int32_t width, int32_t height, int32_t resolution) {
    odafixtures::putOnly("out", Bytes(bodyStart, ' '));
    int32_t file = doubles::files().open("out", fileFlagBinary | fileFlagReadWrite, 0);
    // The writer starts at the current position, so the file must stand behind the header space
    // first.
    fileSeek(file, bodyStart, seekFromStart);
    Bitmap bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.resolution = resolution;
    SaveRequest request{};
    request.bitmap = &bitmap;
    Written written;
    written.result = writeOdaBodyPreambles(file, &request, &written.preambleEnd);
    const Bytes& all = doubles::files().contentsOf(file);
    // Dropping the first 2048 bytes lets the tests use offsets within the body: file position 2347
    // is index 299.
    written.bytes.assign(all.begin() + bodyStart, all.end());
    return written;
}

uint32_t bigEndianAt(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Parses BER elements from `at` to `end`, descending into constructed ones; every length
// must end exactly at its parent's end. Returns false on any inconsistency.
bool wellFormed(const Bytes& bytes, size_t at, size_t end) {
    while (at < end) {
        uint8_t tag = bytes[at];
        // An element needs at least a tag and one length byte before its parent ends. Tags are
        // read as single bytes.
        if (at + 2 > end) return false;
        size_t length = bytes[at + 1];
        size_t header = 2;
        if (length & 0x80) {
            size_t count = length & 0x7F;
            // A count of 0 would be the indefinite form, which is refused here because the writer
            // gives definite lengths. For 84 00 00 00 A1 the count is 4 and the length becomes
            // 161.
            if (count == 0 || at + 2 + count > end) return false;
            length = 0;
            for (size_t i = 0; i < count; ++i) length = (length << 8) | bytes[at + 2 + i];
            header += count;
        }
        size_t contentsEnd = at + header + length;
        if (contentsEnd > end) return false;
        // Bit 0x20 marks a constructed element, whose contents are elements themselves. The
        // contents of a primitive one are skipped unread.
        if ((tag & 0x20) && !wellFormed(bytes, at + header, contentsEnd)) return false;
        at = contentsEnd;
    }
    // An empty range counts as well formed, which lets an element without contents pass.
    return at == end;
}

TEST(OdaBodyWriter, WritesTheExampleBodyOfA2550By3300PageAt300Dpi) {
    Written written = writeBody(2550, 3300, 300);
    ASSERT_EQ(written.result, resultSuccess);
    // 2048 bytes of header space plus the 299-byte document preamble.
    EXPECT_EQ(written.preambleEnd, 2347);
    const Bytes& body = written.bytes;
    ASSERT_EQ(body.size(), 299u + 62u + 105u);  // the file ends with the tile index at 2513

    // 0x09F6 is 2550 and 0x0CE4 is 3300. The document preamble holds the pair twice, and the
    // raster preamble holds it once more.
    EXPECT_EQ(bigEndianAt(body, 21), 0x09F6u);
    EXPECT_EQ(bigEndianAt(body, 273), 0x09F6u);
    EXPECT_EQ(bigEndianAt(body, 27), 0x0CE4u);
    EXPECT_EQ(bigEndianAt(body, 279), 0x0CE4u);
    EXPECT_EQ(body[46], 4);
    EXPECT_EQ(bigEndianAt(body, 295), 0u) << "the [3] length stays open";
    EXPECT_EQ(std::string(body.begin() + 73, body.begin() + 81), "ISO 8613");
    EXPECT_EQ(std::string(body.begin() + 83, body.begin() + 93), "1989-07-04");

    const size_t raster = 299;
    // Each length counts the bytes from behind its own field to the end of the 167 raster bytes:
    // 167 - 6 = 161, 167 - 25 = 142 and 167 - 62 = 105.
    EXPECT_EQ(bigEndianAt(body, raster + 2), 161u);
    EXPECT_EQ(bigEndianAt(body, raster + 21), 142u);
    EXPECT_EQ(bigEndianAt(body, raster + 58), 105u);
    EXPECT_EQ(bigEndianAt(body, raster + 30), 2550u);
    EXPECT_EQ(bigEndianAt(body, raster + 36), 3300u);
    const Bytes anchor = {0x80, 0x01, 0x00, 0x80, 0x01, 0x00};
    EXPECT_EQ(Bytes(body.begin() + raster + 50, body.begin() + raster + 56), anchor);
    // Each entry is a BER INTEGER of one byte with the value 2. The loop passes 35 of them, one
    // for each tile.
    for (size_t at = raster + 62; at < body.size(); at += 3) {
        ASSERT_EQ(Bytes(body.begin() + at, body.begin() + at + 3), Bytes({0x02, 0x01, 0x02}))
            << "tile index entry at body offset " << at;
    }
}

TEST(OdaBodyWriter, EveryElementLengthMatchesItsContents) {
    Written written = writeBody(2550, 3300, 300);
    ASSERT_EQ(written.result, resultSuccess);
    const Bytes& body = written.bytes;
    // The profile and the two [2] elements, then the [3] head whose length is still open.
    EXPECT_TRUE(wellFormed(body, 0, 237));
    // The ranges meet without a gap, so each byte up to the [3] head at 293 belongs to a checked
    // element.
    EXPECT_TRUE(wellFormed(body, 237, 252));
    EXPECT_TRUE(wellFormed(body, 252, 293));
    // The head cannot go through wellFormed: with its length still 0, the element would seem to
    // end at 299 with the raster bytes left over. A3 is the constructed context tag 3.
    EXPECT_EQ(Bytes(body.begin() + 293, body.begin() + 295), Bytes({0xA3, 0x84}));
    // The SET holds the rest of the raster preamble and the whole tile index.
    EXPECT_TRUE(wellFormed(body, 299, body.size()));
}

TEST(OdaBodyWriter, TileIndexHasOneEntryPerTile) {
    struct Case {
        int32_t width, height;
        size_t tiles;
    };
    // The sizes sit on both sides of a tile edge: 1024 x 1025 needs 2 x 3 = 6 tiles. A width of 0
    // is accepted and gives an empty index.
    for (Case c : {Case{1, 1, 1}, Case{512, 512, 1}, Case{513, 512, 2}, Case{513, 1, 2},
                   Case{1024, 1025, 6}, Case{0, 100, 0}}) {
        Written written = writeBody(c.width, c.height, 200);
        ASSERT_EQ(written.result, resultSuccess) << c.width << " x " << c.height;
        // 361 is 299 + 62, the two preambles without the index; six tiles make 379.
        EXPECT_EQ(written.bytes.size(), 361 + 3 * c.tiles) << c.width << " x " << c.height;
        EXPECT_EQ(bigEndianAt(written.bytes, 299 + 58), 3 * c.tiles);
        EXPECT_TRUE(wellFormed(written.bytes, 299, written.bytes.size()));
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

TEST(OdaBodyWriter, BodiesOfDifferentBitmapsDifferOnlyInTheirValues) {
    Written small = writeBody(1, 1, 100);
    // Sizes above 65535 reach the upper two bytes of the fields, and 196 x 152 = 29792 tiles make
    // the index length 89376, which needs three bytes.
    Written large = writeBody(99999, 77777, 1200);
    ASSERT_EQ(small.result, resultSuccess);
    ASSERT_EQ(large.result, resultSuccess);
    std::vector<size_t> filled = {21,  22,  23,  24,  27,  28,  29,  30, 46,
                                  273, 274, 275, 276, 279, 280, 281, 282};
    // Offsets within the raster preamble: the outer and inner lengths, the width, the height and
    // the index length, four bytes each.
    for (size_t at : {2, 3, 4, 5, 21, 22, 23, 24, 30, 31, 32, 33, 36, 37, 38, 39, 58, 59, 60, 61}) {
        filled.push_back(299 + at);
    }
    for (size_t at = 0; at < 361; ++at) {
        bool isFilled = std::find(filled.begin(), filled.end(), at) != filled.end();
        // Bytes of filled fields are left out rather than required to differ, since the top byte
        // of a size is 0 in both bodies.
        if (!isFilled) {
            EXPECT_EQ(small.bytes[at], large.bytes[at]) << "body offset " << at;
            // Comparing with the templates as well catches a change that both bodies share.
            EXPECT_EQ(small.bytes[at],
                      at < 299 ? odaDocumentPreamble[at] : odaRasterPreamble[at - 299]);
        }
    }
    EXPECT_EQ(small.bytes[46], 6);
    EXPECT_EQ(large.bytes[46], 1);
}

TEST(OdaBodyWriter, DensityCodeFollowsTheResolutionThresholds) {
    struct Case {
        int32_t resolution;
        uint8_t code;
    };
    // Each limit lies midway between two neighbouring resolutions and belongs to the lower one:
    // 220 is midway between 200 and 240 and still gives code 6, while 221 gives 5. Zero and
    // negative values fall to code 6 as well.
    for (Case c : {Case{-300, 6}, Case{0, 6}, Case{220, 6}, Case{221, 5}, Case{270, 5},
                   Case{271, 4}, Case{350, 4}, Case{351, 3}, Case{500, 3}, Case{501, 2},
                   Case{900, 2}, Case{901, 1}, Case{1200, 1}, Case{INT32_MAX, 1}}) {
        EXPECT_EQ(odaDensityCode(c.resolution), c.code) << c.resolution;
    }
    struct Reading {
        uint8_t code;
        int32_t resolution;
    };
    // Codes outside 1 to 6 read as 200. Going there and back rounds: 250 gets code 5, which reads
    // as 240.
    for (Reading r : {Reading{0, 200}, Reading{1, 1200}, Reading{2, 600}, Reading{3, 400},
                      Reading{4, 300}, Reading{5, 240}, Reading{6, 200}, Reading{255, 200}}) {
        EXPECT_EQ(odaResolutionOfDensityCode(r.code), r.resolution) << int{r.code};
    }
}

TEST(OdaBodyWriter, ShortWritesStopTheBodyWithWhatWasWritten) {
    struct Case {
        int32_t failingWrite;  // 1: document preamble, 2: raster preamble, 3: tile index
        size_t bytesInBody;
        int32_t preambleEnd;
    };
    // Each short write loses the last byte of its block: 298 of 299, 61 of 62 and 104 of 105. The
    // end position is reported only once the document preamble is complete, so the first case
    // keeps -1.
    for (Case c : {Case{1, 298, -1}, Case{2, 299 + 61, 2347}, Case{3, 361 + 104, 2347}}) {
        odafixtures::putOnly("out", Bytes(bodyStart, ' '));
        doubles::files().injectFault(doubles::FileOperation::write, c.failingWrite,
                                     doubles::Fault::short_);
        int32_t file = doubles::files().open("out", fileFlagBinary | fileFlagReadWrite, 0);
        fileSeek(file, bodyStart, seekFromStart);
        Bitmap bitmap{};
        bitmap.width = 2550;
        bitmap.height = 3300;
        SaveRequest request{};
        request.bitmap = &bitmap;
        int32_t preambleEnd = -1;
        EXPECT_EQ(writeOdaBodyPreambles(file, &request, &preambleEnd), resultWriteFailed);
        EXPECT_EQ(doubles::files().contentsOf(file).size(), bodyStart + c.bytesInBody);
        EXPECT_EQ(preambleEnd, c.preambleEnd);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

TEST(OdaBodyWriter, NoMemoryForTheTileIndexLeavesTheDocumentPreamble) {
    odafixtures::putOnly("out", Bytes(bodyStart, ' '));
    // The tile index is the writer's first memory request.
    doubles::memory().failRequest(1);
    int32_t file = doubles::files().open("out", fileFlagBinary | fileFlagReadWrite, 0);
    fileSeek(file, bodyStart, seekFromStart);
    Bitmap bitmap{};
    bitmap.width = 2550;
    bitmap.height = 3300;
    SaveRequest request{};
    request.bitmap = &bitmap;
    // A null pointer is accepted by callers that do not need the end position.
    EXPECT_EQ(writeOdaBodyPreambles(file, &request, nullptr), resultNoMemory);
    // The file ends right after the document preamble, so the index memory is requested before the
    // raster preamble is written.
    EXPECT_EQ(doubles::files().contentsOf(file).size(), 2347u);
    EXPECT_EQ(doubles::memory().outstanding(), 0);
}

}  // namespace
