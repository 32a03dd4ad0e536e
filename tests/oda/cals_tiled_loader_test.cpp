// Finding the tiles of a Type 2 body and handing them to the codec.
#include <gtest/gtest.h>

#include <numeric>

#include "filter/host_loads.h"
#include "host/file_service.h"
#include "oda/oda_profile_scan.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/oda/oda_written_fixtures.h"
#include "tests/support/handle_calls.h"

namespace {

using doubles::CodecOperation;
using odafixtures::BodyOptions;
using odafixtures::Bytes;
using odafixtures::Form;
using odafixtures::Tile;

// What one load left behind: the result, the descriptor as the loader changed it, and figures to
// check them against. It is a copy, so it can still be compared after another load has run.
struct Loaded {
    ResultCode result = 0;
    StreamDescriptor descriptor{};
    int64_t fileSize = 0;
    // Only loadTiled fills this in. After loadDocument it stays 0, however often the file was
    // read.
    int32_t fileCalls = 0;
};

// These stand at namespace scope because the codec double records addresses: the tests compare
// them with &request, &info and &bitmap after the helper that ran the load has returned.
Bitmap bitmap{};
FileInfo info{};
LoadRequest request{};

void prepareRequest() {
    // Each load starts from a fresh bitmap and request. The three values differ so that the
    // recorded list 11, 77, 22 proves both their source and their order. info is not reset, as
    // only its address is compared.
    bitmap = Bitmap{};
    bitmap.bitmapParam = 77;
    request = LoadRequest{};
    request.bitmap = &bitmap;
    request.info = &info;
    request.loadParam1 = 11;
    request.loadParam2 = 22;
}

// Loads a Type 2 file (kind 0) with the size that its text header would give.
Loaded loadTiled(const Bytes& file, int32_t width, int32_t height, CalsKind kind = 0) {
    // The loader works out the tile count from the width and height given here, so they must agree
    // with the tiles in the file: 1024 x 512 stands for two tiles of 512 x 512.
    odafixtures::putOnly("type2", file);
    prepareRequest();
    int32_t handle = doubles::files().openForHost("type2");
    Loaded loaded;
    // This differs from the 70 that a successful load leaves, so a test can see that the loader
    // set the format itself.
    loaded.descriptor.format = 50;
    loaded.descriptor.bitsPerPixel = 1;
    loaded.descriptor.width = width;
    loaded.descriptor.height = height;
    loaded.result = loadCalsTiled(&request, &loaded.descriptor, handle, kind);
    loaded.fileSize = static_cast<int64_t>(file.size());
    // Taken after the load. The opening above is not among these calls: a load refused for its
    // kind still counts 0.
    loaded.fileCalls = static_cast<int32_t>(doubles::files().calls().size());
    return loaded;
}

// Loads a document alone, after the profile scan has read it, as fltLoad does.
Loaded loadDocument(const Bytes& document) {
    // Unlike loadTiled, this sets no size or format beforehand: the descriptor starts zeroed, and
    // what the loader needs has to come from the scan.
    odafixtures::putOnly("doc", document);
    prepareRequest();
    int32_t handle = doubles::files().openForHost("doc");
    Loaded loaded;
    uint8_t first[8] = {};
    // The scan is handed these eight bytes and a file that already stands behind them, so this
    // read has to come first.
    fileRead(handle, first, 8);
    // The loader refuses kind -1, so the load can succeed only if the scan has set the kind.
    CalsKind kind = -1;
    loaded.result = scanOdaProfile(handle, first, &loaded.descriptor, &kind);
    // When the scan refuses the document, its result is the one returned and the loader does not
    // run.
    if (loaded.result == resultSuccess) {
        loaded.result = loadCalsTiled(&request, &loaded.descriptor, handle, kind);
    }
    loaded.fileSize = static_cast<int64_t>(document.size());
    return loaded;
}

// Call this only after a load that reached the codec: EXPECT_EQ carries on after a mismatch, and
// front() needs an element. The reference points into the double's own record, so use it before
// starting the next load.
const doubles::CodecCall& onlyCodecCall() {
    const auto& calls = doubles::codec().calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.front();
}

// Offsets from the first tile element, for tile elements with the given header sizes.
std::vector<uint32_t> expectedOffsets(const std::vector<uint32_t>& headers,
                                      const std::vector<uint32_t>& lengths) {
    // An offset points at a tile's data, behind its header. With headers 2, 3, 4, 6 and lengths
    // 100, 200, 1000, 70000 the tiles start at 0, 102, 305 and 1309, which gives the offsets 2,
    // 105, 309 and 1315.
    std::vector<uint32_t> offsets;
    uint32_t running = 0;
    for (size_t j = 0; j < lengths.size(); ++j) {
        offsets.push_back(running + headers[j]);
        running += headers[j] + lengths[j];
    }
    return offsets;
}

TEST(CalsTiledLoader, LoadsTheExampleType2File) {
    // 2550 x 3300 takes 5 columns and 7 rows of 512 x 512 tiles, both rounded up, hence 35. The
    // lengths run from 100 to 1358 without a repeat, so tiles in the wrong order would show.
    std::vector<uint32_t> lengths(35);
    for (size_t j = 0; j < lengths.size(); ++j) lengths[j] = 100 + 37 * static_cast<uint32_t>(j);
    Loaded loaded = loadTiled(odafixtures::writtenFile(2550, 3300, 300, lengths), 2550, 3300);
    ASSERT_EQ(loaded.result, resultSuccess);
    // 2048 bytes of text header, 299 + 62 bytes up to the tile index contents, 35 index entries of
    // 3 bytes and 6 bytes of tile sequence header: 2048 + 361 + 105 + 6 = 2520.
    EXPECT_EQ(loaded.descriptor.dataOffset, 2520);
    EXPECT_EQ(loaded.descriptor.format, 70);
    const doubles::CodecCall& call = onlyCodecCall();
    EXPECT_EQ(call.operation, CodecOperation::loadTiles);
    EXPECT_EQ(call.request, &request);
    EXPECT_EQ(call.descriptor.dataOffset, 2520);
    EXPECT_EQ(call.descriptor.format, 70);
    EXPECT_EQ(call.layout.tileWidth, 512);
    EXPECT_EQ(call.layout.tileHeight, 512);
    EXPECT_EQ(call.layout.tileCount, 35);
    EXPECT_EQ(call.tileLengths, lengths);
    EXPECT_EQ(call.tileOffsets, expectedOffsets(std::vector<uint32_t>(35, 6), lengths));
    // Worked out apart from the helper as a check on it: 6 + 100 + 6 = 112.
    EXPECT_EQ(call.tileOffsets[1], 6 + lengths[0] + 6);
    EXPECT_EQ(call.filePosition, loaded.fileSize) << "the file stands behind the last tile";
    EXPECT_EQ(call.info, &info);
    EXPECT_EQ(call.bitmap, &bitmap);
    EXPECT_EQ(call.values, (std::vector<int32_t>{11, 77, 22}));
    EXPECT_FALSE(call.tileFlagsGiven);
    // One request for each of the two arrays, tile offsets and tile lengths. Both are given back
    // by the time the loader returns.
    EXPECT_EQ(doubles::memory().requests(), 2);
    EXPECT_EQ(doubles::memory().outstanding(), 0);
}

TEST(CalsTiledLoader, LoadsTheSameDocumentWithoutItsTextHeader) {
    std::vector<uint32_t> lengths(35, 500);
    Loaded loaded = loadDocument(odafixtures::writtenDocument(2550, 3300, 300, lengths));
    ASSERT_EQ(loaded.result, resultSuccess);
    // The same place as in the file with a text header, less its 2048 bytes: 2520 - 2048 = 472.
    EXPECT_EQ(loaded.descriptor.dataOffset, 472);
    const doubles::CodecCall& call = onlyCodecCall();
    EXPECT_EQ(call.layout.tileCount, 35);
    EXPECT_EQ(call.tileLengths, lengths);
    EXPECT_EQ(call.filePosition, loaded.fileSize);
}

TEST(CalsTiledLoader, SmallFilesWithTinyTilesLoad) {
    // One tile whose coded data is far shorter than the windows the loader looks ahead with.
    for (uint32_t length : {1u, 10u, 115u, 116u, 172u, 173u}) {
        Loaded withHeader = loadTiled(odafixtures::writtenFile(512, 512, 200, {length}), 512, 512);
        ASSERT_EQ(withHeader.result, resultSuccess) << length;
        EXPECT_EQ(onlyCodecCall().tileLengths, std::vector<uint32_t>{length});
        // A page of one pixel still takes a whole tile, so the document holds one tile element.
        Loaded alone = loadDocument(odafixtures::writtenDocument(1, 1, 200, {length}));
        ASSERT_EQ(alone.result, resultSuccess) << length;
        EXPECT_EQ(onlyCodecCall().tileOffsets, std::vector<uint32_t>{6});
        EXPECT_EQ(alone.descriptor.dataOffset, 299 + 62 + 3 + 6);
    }
}

TEST(CalsTiledLoader, ReadsTheLayoutsOtherProducersWrite) {
    struct Case {
        const char* what;
        BodyOptions options;
    };
    std::vector<Case> cases;
    // Each case changes one part of the default body, so a failure points at that part.
    auto add = [&](const char* what, auto change) {
        BodyOptions options;
        change(options);
        cases.push_back({what, options});
    };
    add("tile index with the indefinite length",
        [](BodyOptions& o) { o.indexForm = Form::indefinite; });
    add("tile index with the short length 3n",
        [](BodyOptions& o) { o.indexForm = Form::shortForm; });
    add("tile index with another tag", [](BodyOptions& o) { o.indexTag = 0x89; });
    // In the long form the stated length is not held against the tile count: 9999 is accepted
    // although two tiles need 6 bytes.
    add("tile index with a long length of any value", [](BodyOptions& o) {
        o.indexForm = Form::long2;
        o.indexLength = 9999;
    });
    add("end-of-contents behind the anchor",
        [](BodyOptions& o) { o.tilingForm = Form::indefinite; });
    add("zero bytes between tile index and tile sequence", [](BodyOptions& o) {
        o.setForm = Form::indefinite;
        o.attributesForm = Form::indefinite;
        o.rasterForm = Form::indefinite;
    });
    // The tag is then the 128th byte looked at, the last that can be found. With 128 zero bytes
    // the file is refused, as the test of refused structures shows.
    add("127 zero bytes: the tile sequence tag ends the look-ahead",
        [](BodyOptions& o) { o.zerosBeforeSequence = 127; });
    add("tile sequence tag 0x24 with the indefinite length", [](BodyOptions& o) {
        o.sequenceTag = 0x24;
        o.sequenceForm = Form::indefinite;
    });
    add("tile sequence with the short length", [](BodyOptions& o) {
        o.sequenceForm = Form::shortForm;
        o.tiles = {{Form::shortForm, 10}, {Form::long1, 20}};
    });
    add("profile with two length bytes", [](BodyOptions& o) { o.profileForm = Form::long2; });
    // The walk has to step over each element by its own header size and length. The last one is
    // empty, so there only the header is passed over.
    add("five walked elements of every length form", [](BodyOptions& o) {
        Bytes contents = {0x02, 0x01, 0x00};
        o.walkedElements = {odafixtures::element(0xA2, contents, Form::shortForm),
                            odafixtures::element(0xA2, contents, Form::long1),
                            odafixtures::element(0xA2, contents, Form::long2),
                            odafixtures::element(0xA2, Bytes(300, 0x00), Form::long4),
                            odafixtures::element(0xA2, {}, Form::shortForm)};
    });
    for (const Case& c : cases) {
        Bytes body = odafixtures::buildBody(c.options);
        Loaded loaded = loadTiled(odafixtures::withTextHeader(body), 1024, 512);
        ASSERT_EQ(loaded.result, resultSuccess) << c.what;
        const doubles::CodecCall& call = onlyCodecCall();
        // What the default body holds: two tiles of 20 bytes with four-byte lengths. A case that
        // sets its own tiles uses 10 and 20 bytes, with headers of 2 and 3.
        std::vector<uint32_t> lengths = {20, 20};
        std::vector<uint32_t> headers = {6, 6};
        if (!c.options.tiles.empty()) lengths = {10, 20}, headers = {2, 3};
        EXPECT_EQ(call.tileLengths, lengths) << c.what;
        EXPECT_EQ(call.tileOffsets, expectedOffsets(headers, lengths)) << c.what;
        // The first tile element is where the data offset points.
        EXPECT_EQ(body[loaded.descriptor.dataOffset - 2048], 0x04) << c.what;
        // The body with two profile length bytes is tried only behind a text header. The call
        // recorded above is not used from here on, since this load makes a new record.
        if (c.options.profileForm == Form::long1) {
            Loaded alone = loadDocument(body);
            EXPECT_EQ(alone.result, resultSuccess) << c.what << " (document alone)";
            EXPECT_EQ(alone.descriptor.dataOffset, loaded.descriptor.dataOffset - 2048) << c.what;
        }
    }
}

TEST(CalsTiledLoader, OnlyTheScanOfADocumentAloneTakesA6AsTheTilingTag) {
    BodyOptions options;
    options.tilingTag = 0xA6;
    options.tiles = {{Form::long4, 300}, {Form::long4, 300}};
    Bytes body = odafixtures::buildBody(options);
    EXPECT_EQ(loadDocument(body).result, resultSuccess);
    // Behind a text header the anchor is not found, and the bytes 256 on, tile data, are read
    // as the tile index and the tile sequence.
    EXPECT_EQ(loadTiled(odafixtures::withTextHeader(body), 1024, 512).result, resultBadFormat);
    // The document alone did reach the codec, so this also relies on each load starting with an
    // empty record.
    EXPECT_TRUE(doubles::codec().calls().empty());
}

TEST(CalsTiledLoader, TileElementsMayMixTheirLengthForms) {
    BodyOptions options;
    options.width = 2048;
    options.height = 512;
    // One tile for each length form, with headers of 2, 3, 4 and 6 bytes. 70000 does not fit in
    // two length bytes.
    options.tiles = {
        {Form::shortForm, 100}, {Form::long1, 200}, {Form::long2, 1000}, {Form::long4, 70000}};
    Loaded loaded =
        loadTiled(odafixtures::withTextHeader(odafixtures::buildBody(options)), 2048, 512);
    ASSERT_EQ(loaded.result, resultSuccess);
    const doubles::CodecCall& call = onlyCodecCall();
    std::vector<uint32_t> lengths = {100, 200, 1000, 70000};
    EXPECT_EQ(call.tileLengths, lengths);
    EXPECT_EQ(call.tileOffsets, expectedOffsets({2, 3, 4, 6}, lengths));
    EXPECT_EQ(call.filePosition, loaded.fileSize);
}

TEST(CalsTiledLoader, ReadsTheShortProfileLayout) {
    // The document profile has a short length: the tile sequence follows the SET directly.
    for (Form rasterForm : {Form::long1, Form::long2, Form::long4}) {
        // Three raster forms by four sequence forms give twelve layouts, all with the same tiles,
        // so the expected offsets stay 3 and 3 + 30 + 2 = 35.
        BodyOptions options;
        options.profileForm = Form::shortForm;
        options.rasterForm = rasterForm;
        options.setForm = Form::shortForm;
        options.attributesForm = Form::shortForm;
        options.indexForm = Form::shortForm;
        for (Form sequenceForm : {Form::long1, Form::long2, Form::long4, Form::indefinite}) {
            options.sequenceForm = sequenceForm;
            options.tiles = {{Form::long1, 30}, {Form::shortForm, 5}};
            Bytes body = odafixtures::buildBody(options);
            Loaded loaded = loadTiled(odafixtures::withTextHeader(body), 1024, 512);
            ASSERT_EQ(loaded.result, resultSuccess);
            EXPECT_EQ(onlyCodecCall().tileLengths, (std::vector<uint32_t>{30, 5}));
            EXPECT_EQ(onlyCodecCall().tileOffsets, (std::vector<uint32_t>{3, 3 + 30 + 2}));
        }
    }
}

TEST(CalsTiledLoader, RefusesStructuresItCannotRead) {
    Bytes written = odafixtures::writtenFile(1024, 512, 300, {40, 50});
    // Copies the valid file and alters one byte, so a refusal can only come from that byte.
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = written;
        bytes[at] = value;
        return bytes;
    };
    auto built = [](auto change) {
        BodyOptions options;
        change(options);
        return odafixtures::withTextHeader(odafixtures::buildBody(options));
    };
    const size_t index = 2048 + 299 + 62;  // the tile index contents
    // Two index entries of 3 bytes, then the 6-byte tile sequence header. The first tile takes 6 +
    // 40 bytes, so the second starts at firstTile + 46.
    const size_t firstTile = index + 6 + 6;
    struct Case {
        const char* what;
        Bytes file;
        ResultCode result;
    };
    const Bytes shortLayout = built([](BodyOptions& o) {
        o.profileForm = Form::shortForm;
        o.setForm = Form::shortForm;
        o.attributesForm = Form::shortForm;
        // The offsets worked out below count on this form: the raster element's header is then
        // three bytes, and the SET's tag stands at rasterAt + 3.
        o.rasterForm = Form::long1;
        o.tiles = {{Form::long1, 30}, {Form::shortForm, 5}};
        o.indexForm = Form::shortForm;
        o.sequenceTag = 0x30;
        o.width = 1024;
    });
    std::vector<Case> cases = {
        {"walked element with another tag", changed(2048 + 237, 0x31), resultBadFormat},
        {"walked element with the indefinite length", changed(2048 + 238, 0x80), resultBadFormat},
        {"walked element with three length bytes", changed(2048 + 253, 0x83), resultBadFormat},
        {"profile with the indefinite length", changed(2049, 0x80), resultBadFormat},
        {"indefinite tile index not closed", built([](BodyOptions& o) {
             o.indexForm = Form::indefinite;
             o.closeIndefiniteIndex = false;
         }),
         resultBadFormat},
        {"short tile index length of 3n + 1", built([](BodyOptions& o) {
             o.indexForm = Form::shortForm;
             o.indexLength = 7;
         }),
         resultBadFormat},
        {"tile sequence with another tag", changed(index + 6, 0x31), resultBadFormat},
        {"no tile sequence among 128 zero bytes",
         built([](BodyOptions& o) { o.zerosBeforeSequence = 128; }), resultBadFormat},
        {"tile with another tag", changed(firstTile, 0x05), resultBadFormat},
        {"tile with the indefinite length", changed(firstTile + 1, 0x80), resultBadFormat},
        {"tile with three length bytes", changed(firstTile + 1, 0x83), resultBadFormat},
        {"short-profile layout (the control of the two cases below)", shortLayout, resultSuccess},
        {"file ends inside the body's first bytes", Bytes(written.begin(), written.begin() + 2052),
         resultReadFailed},
        {"file ends before the tile index", Bytes(written.begin(), written.begin() + index - 20),
         resultReadFailed},
        {"file ends inside the tile index", Bytes(written.begin(), written.begin() + index + 3),
         resultReadFailed},
        {"file ends before the second tile",
         Bytes(written.begin(), written.begin() + firstTile + 46), resultReadFailed},
        {"file ends inside the second tile's header",
         Bytes(written.begin(), written.begin() + firstTile + 46 + 4), resultReadFailed},
    };
    Bytes wrongSet = shortLayout;
    size_t rasterAt = 2048 + 42 + 56;  // profile (42 bytes) and the two walked elements
    // Guards the offset sum: if the fixture's sizes change, the test stops here instead of
    // altering some unrelated byte.
    ASSERT_EQ(wrongSet[rasterAt], 0xA3);
    wrongSet[rasterAt + 3] = 0x30;
    cases.push_back({"short-profile SET with another tag", wrongSet, resultBadFormat});
    Bytes wrongSequence = shortLayout;
    // Past the raster header (3 bytes), the SET's tag and length byte (2), and the SET's contents,
    // whose size is that length byte.
    size_t sequenceAt = rasterAt + 3 + 2 + wrongSequence[rasterAt + 4];
    ASSERT_EQ(wrongSequence[sequenceAt], 0x30);
    // The long-profile layout takes this tag with an indefinite length; here only the layout
    // differs in what is allowed, and the file is refused.
    wrongSequence[sequenceAt] = 0x24;
    cases.push_back(
        {"short-profile tile sequence with another tag", wrongSequence, resultBadFormat});
    for (const Case& c : cases) {
        Loaded loaded = loadTiled(c.file, 1024, 512);
        EXPECT_EQ(loaded.result, c.result) << c.what;
        // A refused file must not reach the codec, not even with the tiles found before the fault,
        // and the arrays must be released on this path too.
        EXPECT_EQ(doubles::codec().calls().size(), c.result == resultSuccess ? 1u : 0u) << c.what;
        EXPECT_EQ(doubles::memory().outstanding(), 0) << c.what;
    }
}

TEST(CalsTiledLoader, TileCountsBeyond16BitsAreRefused) {
    struct Case {
        int32_t width, height;
        ResultCode result;
    };
    // 65535 tiles are read (the body here ends at once); 65536 and more are refused unread.
    for (Case c :
         {Case{255 * 512, 257 * 512, resultReadFailed}, Case{256 * 512, 256 * 512, resultBadFormat},
          Case{INT32_MAX, INT32_MAX, resultBadFormat}, Case{-2000, 512, resultBadFormat}}) {
        Loaded loaded = loadTiled(Bytes(2048, ' '), c.width, c.height);
        EXPECT_EQ(loaded.result, c.result) << c.width << " x " << c.height;
        // The count is checked before memory is asked for, so a refused size makes no request.
        EXPECT_EQ(doubles::memory().requests(), c.result == resultBadFormat ? 0 : 2);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

TEST(CalsTiledLoader, KindsOtherThanTiledAreNotSupported) {
    for (CalsKind kind : {calsKindType1, 3, -1}) {
        Loaded loaded = loadTiled(odafixtures::writtenFile(512, 512, 200, {40}), 512, 512, kind);
        EXPECT_EQ(loaded.result, resultNotSupported);
        // The kind is checked before anything else: the file is not touched and no memory is
        // requested.
        EXPECT_EQ(loaded.fileCalls, 0);
        EXPECT_EQ(doubles::memory().requests(), 0);
    }
}

TEST(CalsTiledLoader, NoMemoryForEitherArray) {
    for (int32_t failing : {1, 2}) {
        odafixtures::putOnly("type2", odafixtures::writtenFile(512, 512, 200, {40}));
        // Request 1 fails with nothing held yet; request 2 fails while the first array is held and
        // has to be released.
        doubles::memory().failRequest(failing);
        prepareRequest();
        StreamDescriptor descriptor{};
        descriptor.width = 512;
        descriptor.height = 512;
        int32_t file = doubles::files().openForHost("type2");
        EXPECT_EQ(loadCalsTiled(&request, &descriptor, file, calsKindTiled), resultNoMemory);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
        // Both arrays are requested before the first file call, so a shortage leaves the file
        // unread.
        EXPECT_TRUE(doubles::files().calls().empty());
    }
}

TEST(CalsTiledLoader, PassesTheCodecsResultOn) {
    // A positive, a zero and a negative result all come back unchanged, and the arrays are
    // released whichever it is.
    for (int32_t codecResult : {2, 0, -3}) {
        odafixtures::putOnly("type2", odafixtures::writtenFile(512, 512, 200, {40}));
        doubles::codec().willReturn(CodecOperation::loadTiles, codecResult);
        prepareRequest();
        StreamDescriptor descriptor{};
        descriptor.width = 512;
        descriptor.height = 512;
        int32_t file = doubles::files().openForHost("type2");
        EXPECT_EQ(loadCalsTiled(&request, &descriptor, file, calsKindTiled), codecResult);
        EXPECT_EQ(doubles::memory().outstanding(), 0);
    }
}

}  // namespace
