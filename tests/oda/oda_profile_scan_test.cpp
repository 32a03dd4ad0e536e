// Reading a file that holds the ODA document alone: size, resolution, orientation and the
// position of the tile index.
#include "oda/oda_profile_scan.h"

#include <gtest/gtest.h>

#include "host/file_service.h"
#include "tests/doubles/memory_files.h"
#include "tests/oda/oda_written_fixtures.h"
#include "tests/support/handle_calls.h"

namespace {

using odafixtures::BodyOptions;
using odafixtures::Bytes;
using odafixtures::element;
using odafixtures::Form;

// Kind and position start at -1, so a value that was never filled in does not pass for a result.
// Position is asked from the file double after the call, so it tells where the caller's next read
// would begin.
struct Scanned {
    ResultCode result = 0;
    StreamDescriptor descriptor{};
    CalsKind kind = -1;
    int64_t position = -1;
};

// Runs the scan as the header reader does: 8 bytes read from offset 0, descriptor reset.
Scanned scan(const Bytes& document) {
    odafixtures::putOnly("doc", document);
    int32_t file = doubles::files().openForHost("doc");
    Scanned scanned;
    uint8_t first[8] = {};
    // This read leaves the file at offset 8 while the scan also gets those 8 bytes in memory, so
    // it starts from both.
    fileRead(file, first, 8);
    // Set before the call because the scan has to keep it: the first test expects 50 afterwards.
    scanned.descriptor.format = 50;
    scanned.descriptor.bitsPerPixel = 1;
    scanned.result = scanOdaProfile(file, first, &scanned.descriptor, &scanned.kind);
    scanned.position = doubles::files().positionOf(file);
    return scanned;
}

// A document whose fourth [2] element has the given contents.
Bytes withFourthElement(const Bytes& contents, Form form = Form::shortForm) {
    // The three fillers take 5 bytes each and only move the given contents into fourth place.
    // Everything else keeps the default options, so a scan that gets past the walk finds 1024 x
    // 512.
    BodyOptions options;
    Bytes filler = element(0xA2, {0x02, 0x01, 0x00});
    options.walkedElements = {filler, filler, filler, element(0xA2, contents, form)};
    return odafixtures::buildBody(options);
}

// The bitmap is written at 300, yet 200 is expected. The writer puts only two [2] elements in
// front of the raster element, so there is no fourth one to give a density or an orientation, and
// the defaults 200 and 0x20 remain.
TEST(OdaProfileScan, ReadsTheDocumentOurSaverWrites) {
    Scanned scanned = scan(odafixtures::writtenDocument(2550, 3300, 300, {40}));
    ASSERT_EQ(scanned.result, resultSuccess);
    EXPECT_EQ(scanned.kind, calsKindOdaAlone);
    EXPECT_EQ(scanned.descriptor.width, 2550);
    EXPECT_EQ(scanned.descriptor.height, 3300);
    EXPECT_EQ(scanned.descriptor.xResolution, 200) << "the body's density is not read";
    EXPECT_EQ(scanned.descriptor.yResolution, 0);
    EXPECT_EQ(scanned.descriptor.flags, 0x20u);
    EXPECT_EQ(scanned.descriptor.format, 50);
    EXPECT_EQ(scanned.descriptor.dataOffset, 0);
    EXPECT_EQ(scanned.position, 355) << "on the tag of the tile index element";
}

TEST(OdaProfileScan, SmallDocumentsAreReadFromWhatTheFileHolds) {
    // One tile of a few bytes: the whole document after the walk is shorter than 256 bytes.
    for (uint32_t length : {1u, 10u, 100u}) {
        // The position stays at 355 whatever the tile length or image size, because the tiles lie
        // behind the index and the writer stores width and height in four bytes each.
        Scanned scanned = scan(odafixtures::writtenDocument(1, 1, 200, {length}));
        EXPECT_EQ(scanned.result, resultSuccess) << length;
        EXPECT_EQ(scanned.descriptor.width, 1);
        EXPECT_EQ(scanned.descriptor.height, 1);
        EXPECT_EQ(scanned.position, 355);
    }
}

// The first A6 opens the search for codes and by itself clears the default flag 0x20. After it, 80
// 01 n gives the rotation, 81 01 n the direction and A0 06 02 01 n the density. Rotation 1 with
// direction 3 gives 0x10, but rotation 1 with no direction gives 0x100.
TEST(OdaProfileScan, OrientationAndDensityComeFromTheFourthElement) {
    struct Case {
        const char* what;
        Bytes contents;  // behind the element's first 8 bytes, which the scan does not look at
        uint32_t flags;
        int32_t resolution;
    };
    // Tag and short length take 2 of the 8 skipped bytes, so 6 bytes of padding put the tail
    // exactly where the search begins.
    const Bytes head(6, 0x00);
    auto contents = [&](Bytes tail) {
        Bytes bytes = head;
        odafixtures::append(bytes, tail);
        return bytes;
    };
    // Density code 2 means 600, and neither an earlier 0 nor a later 3 takes that away. Without an
    // A6 even code 2 leaves 200. In the last case direction 3 is complete but 80 01 has no value
    // byte, so the rotation stays 0 and no flag is set.
    std::vector<Case> cases = {
        {"rotation 90, direction 270", contents({0xA6, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x03}),
         0x10, 200},
        {"rotation 180, direction 90", contents({0xA6, 0x06, 0x80, 0x01, 0x02, 0x81, 0x01, 0x01}),
         0x200, 200},
        {"a rotation without a direction: the direction counts as not 270",
         contents({0xA6, 0x03, 0x80, 0x01, 0x01}), 0x100, 200},
        {"codes before the first A6 are not taken",
         contents({0x80, 0x01, 0x02, 0x81, 0x01, 0x01, 0xA6, 0x00}), 0, 200},
        {"no A6: the defaults stand", contents({0x80, 0x01, 0x01, 0xA0, 0x06, 0x02, 0x01, 0x02}),
         0x20, 200},
        {"density codes 0 then 2",
         contents({0xA6, 0x00, 0xA0, 0x06, 0x02, 0x01, 0x00, 0xA0, 0x06, 0x02, 0x01, 0x02}), 0,
         600},
        {"density codes 2 then 3",
         contents({0xA6, 0x00, 0xA0, 0x06, 0x02, 0x01, 0x02, 0xA0, 0x06, 0x02, 0x01, 0x03}), 0,
         600},
        {"a code cut off at the element's end is not taken",
         contents({0xA6, 0x00, 0x81, 0x01, 0x03, 0x80, 0x01}), 0, 200},
    };
    for (const Case& c : cases) {
        Scanned scanned = scan(withFourthElement(c.contents));
        ASSERT_EQ(scanned.result, resultSuccess) << c.what;
        EXPECT_EQ(scanned.descriptor.flags, c.flags) << c.what;
        EXPECT_EQ(scanned.descriptor.xResolution, c.resolution) << c.what;
    }
}

// The search has to stop after 256 bytes, but the walk must still skip by the full length of 2000.
// Flags of 0x10 show that the later codes were ignored, and the width of 1024 shows that reading
// went on behind the element.
TEST(OdaProfileScan, ALongFourthElementIsScannedInItsFirst256BytesAndPassedOver) {
    Bytes contents(6, 0x00);
    odafixtures::append(contents, {0xA6, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x03});
    // The second codes start at content offset 262. With the 4 or 6 bytes of tag and length that
    // is element offset 266 or 268, beyond the 8 skipped and 256 searched bytes in both forms.
    contents.resize(6 + 256, 0x00);
    // Codes beyond the first 256 bytes are not looked at.
    odafixtures::append(contents, {0x80, 0x01, 0x02, 0x81, 0x01, 0x01});
    contents.resize(2000, 0x00);
    for (Form form : {Form::long2, Form::long4}) {
        Scanned scanned = scan(withFourthElement(contents, form));
        ASSERT_EQ(scanned.result, resultSuccess);
        EXPECT_EQ(scanned.descriptor.flags, 0x10u);
        EXPECT_EQ(scanned.descriptor.width, 1024);
    }
}

// The byte after each tag gives the size of the number: 80 02 01 2C is 300, and 81 04 00 01 00 02
// is 65536 + 2 = 65538. The raster element follows the profile directly, so there are no [2]
// elements to walk.
TEST(OdaProfileScan, SizesOfTwoAndFourBytes) {
    // A document whose raster attributes give a two-byte width and a four-byte height.
    Bytes raster = {0x31, 0x20, 0xA2, 0x1E, 0x80, 0x02, 0x01, 0x2C, 0x81, 0x04, 0x00, 0x01,
                    0x00, 0x02, 0xA8, 0x06, 0x80, 0x01, 0x00, 0x80, 0x01, 0x00, 0x89, 0x03,
                    0x02, 0x01, 0x02, 0x30, 0x06, 0x04, 0x04, 0xC0, 0xC0, 0xC0, 0xC0};
    // Takes the document past 256 bytes behind the profile, so a short file plays no part in this
    // case.
    raster.resize(300, 0x00);
    Bytes document = element(0xA0, Bytes(4, 0x00), Form::long1);
    odafixtures::append(document, element(0xA3, raster, Form::long2));
    Scanned scanned = scan(document);
    ASSERT_EQ(scanned.result, resultSuccess);
    EXPECT_EQ(scanned.descriptor.width, 300);
    EXPECT_EQ(scanned.descriptor.height, 65538);
}

// A search that moved on byte by byte would enter the number it had just read. Width 32772 is
// stored as 80 04 00 00 80 04, followed by 81 04 for the height; starting at the inner 80 04 would
// give a four-byte width of 81 04 00 00. After a match the search must therefore continue behind
// the whole size.
TEST(OdaProfileScan, ASizeWhoseBytesLookLikeASizeIsReadOnce) {
    struct Case {
        int32_t width, height;
    };
    // 32770 is 00 00 80 02, 32772 00 00 80 04, 98306 00 01 80 02, 98308 00 01 80 04.
    for (const Case& c : {Case{32770, 512}, Case{32772, 512}, Case{512, 32770}, Case{512, 32772},
                          Case{98306, 98308}, Case{98308, 98306}, Case{32772, 32772}}) {
        Scanned scanned = scan(odafixtures::writtenDocument(c.width, c.height, 300, {300}));
        ASSERT_EQ(scanned.result, resultSuccess) << c.width << " x " << c.height;
        EXPECT_EQ(scanned.descriptor.width, c.width);
        EXPECT_EQ(scanned.descriptor.height, c.height);
        EXPECT_EQ(scanned.position, 355) << "on the tag of the tile index element";
    }
}

// The bytes hold 300 x 400 and then 600 x 800. Skipping the bytes of a size already read must not
// turn into stopping at the first size.
TEST(OdaProfileScan, ALaterSizeOutsideTheFirstStillDecides) {
    // Two sizes one after the other: the second, as before, is the one that counts.
    Bytes raster = {0x31, 0x2A, 0xA2, 0x28, 0x80, 0x02, 0x01, 0x2C, 0x81, 0x02, 0x01,
                    0x90, 0x80, 0x02, 0x02, 0x58, 0x81, 0x02, 0x03, 0x20, 0xA8, 0x06,
                    0x80, 0x01, 0x00, 0x80, 0x01, 0x00, 0x89, 0x03, 0x02, 0x01, 0x02,
                    0x30, 0x06, 0x04, 0x04, 0xC0, 0xC0, 0xC0, 0xC0};
    raster.resize(300, 0x00);
    Bytes document = element(0xA0, Bytes(4, 0x00), Form::long1);
    odafixtures::append(document, element(0xA3, raster, Form::long2));
    Scanned scanned = scan(document);
    ASSERT_EQ(scanned.result, resultSuccess);
    EXPECT_EQ(scanned.descriptor.width, 600);
    EXPECT_EQ(scanned.descriptor.height, 800);
}

TEST(OdaProfileScan, AnA2AsTheBlocksFirstByteDoesNotOpenTheRasterAttributes) {
    // After five [2] elements the block begins with a sixth one; the size-like bytes in it
    // (a width not followed by 0x81) are not read as a size.
    BodyOptions options;
    // Six content bytes make the element 8 bytes long. The fourth filler needs that, since a
    // fourth element shorter than its 8-byte head is refused.
    Bytes filler = element(0xA2, {0x02, 0x01, 0x00, 0x02, 0x01, 0x00});
    // Read as a size this would be width 16 followed by 00 where 81 has to stand, and the scan
    // would fail with resultBadFormat.
    Bytes sixth = element(0xA2, {0x80, 0x02, 0x00, 0x10, 0x00, 0x00});
    options.walkedElements = {filler, filler, filler, filler, filler, sixth};
    Scanned scanned = scan(odafixtures::buildBody(options));
    ASSERT_EQ(scanned.result, resultSuccess);
    EXPECT_EQ(scanned.descriptor.width, 1024);
    EXPECT_EQ(scanned.descriptor.height, 512);
}

// The caller goes on reading at the position the scan leaves, so it has to be the A9 of the index
// and not one of the two zero bytes in front of it.
TEST(OdaProfileScan, AnEndOfContentsBehindTheAnchorIsPassedOver) {
    BodyOptions options;
    options.tilingForm = Form::indefinite;
    Bytes document = odafixtures::buildBody(options);
    Scanned scanned = scan(document);
    ASSERT_EQ(scanned.result, resultSuccess);
    ASSERT_LT(scanned.position, static_cast<int64_t>(document.size()));
    EXPECT_EQ(document[scanned.position], 0xA9) << "on the tag of the tile index element";
    EXPECT_EQ(document[scanned.position - 1], 0x00);
}

// Structures that cannot be read give resultBadFormat, and a file that ends too soon gives
// resultReadFailed. The offsets belong to the written document: 237 is the tag of a walked
// element, 299 the start of the raster element's contents, 299 + 28 the width's tag and 299 + 34
// the height's tag.
TEST(OdaProfileScan, RefusesStructuresItCannotRead) {
    Bytes written = odafixtures::writtenDocument(2550, 3300, 300, {300});
    struct Case {
        const char* what;
        Bytes document;
        ResultCode result;
    };
    // Works on a copy, so each case differs from the good document in one byte only.
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = written;
        bytes[at] = value;
        return bytes;
    };
    BodyOptions indefiniteElement;
    indefiniteElement.walkedElements = {element(0xA2, {0x02, 0x01, 0x00}, Form::indefinite)};
    BodyOptions threeLengthBytes;
    threeLengthBytes.walkedElements = {{0xA2, 0x83, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}};
    std::vector<Case> cases = {
        {"profile length with two length bytes", changed(1, 0x82), resultBadFormat},
        {"walked element with another tag", changed(237, 0xA4), resultBadFormat},
        {"walked element with the indefinite length", odafixtures::buildBody(indefiniteElement),
         resultBadFormat},
        {"walked element with three length bytes", odafixtures::buildBody(threeLengthBytes),
         resultBadFormat},
        {"fourth element shorter than its head", withFourthElement({0x00, 0x00, 0x00}),
         resultBadFormat},
        {"no size in the raster attributes", changed(299 + 28, 0x99), resultBadFormat},
        {"width not followed by the height", changed(299 + 34, 0x82), resultBadFormat},
        {"file ends inside a walked element head", Bytes(written.begin(), written.begin() + 240),
         resultReadFailed},
        {"file ends before the anchor", Bytes(written.begin(), written.begin() + 293 + 40),
         resultReadFailed},
    };
    for (const Case& c : cases) {
        Scanned scanned = scan(c.document);
        EXPECT_EQ(scanned.result, c.result) << c.what;
        // Kind, resolution and the default flag are expected even after a failure, so the scan has
        // to set them before it can refuse anything.
        EXPECT_EQ(scanned.kind, calsKindOdaAlone) << c.what;
        EXPECT_EQ(scanned.descriptor.xResolution, 200) << c.what;
        EXPECT_EQ(scanned.descriptor.flags & 0x20u, 0x20u) << c.what;
    }
}

}  // namespace
