// The export C API end to end over real files: copies between CALS Type 1, Type 2, the tile
// file and TIFF byte for byte, records kept both ways, damaged code refused with nothing
// written, and every output loading back to the input's pixels.
#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_export.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>

#include "tests/support/cals_image_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_oracle.h"
#include "tests/support/whole_files.h"

namespace {
// Counts the calls that reach the umask() defined below. It is atomic because a library may call
// umask() from any thread, and the test that reads it sets it to zero just before the writes it
// watches.
std::atomic<int> umaskCalls{0};
}  // namespace

// Defined outside the unnamed namespace and with C linkage, so that the linker binds calls of the
// C function umask() to it. Inside the namespace it would be a private function that no library
// could reach.
extern "C" mode_t umask(mode_t mask) {
    ++umaskCalls;
    // The mask goes straight to the kernel, so callers still get the real effect and the previous
    // mask as the result. Calling umask() by name here would call this function again without end.
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

const std::string corpus = CALS_TEST_DATA_DIR;

// The values that calsFileOf writes into a file and expectAllRecords looks for afterwards. Both
// build a default Records, so a pair added or changed here takes effect on both sides at once.
struct Records {
    std::vector<std::pair<std::string, std::string>> values = {{"srcdocid", "DWG-1977-0042"},
                                                               {"dstdocid", "ARCHIVE-7"},
                                                               {"txtfilid", "TXT-9"},
                                                               {"figid", "FIG 3"},
                                                               {"srcgph", "SCAN"},
                                                               {"doccls", "CONFIDENTIAL"},
                                                               {"notes", "rev B, redrawn"}};
    // The records returned hold bare pointers into the strings of `values`. They are good only
    // while this object lives and its strings stay unchanged.
    std::vector<cals_record> view() {
        std::vector<cals_record> records;
        for (auto& [keyword, value] : values) records.push_back({keyword.data(), value.data()});
        return records;
    }
};

// A corpus page saved by the library as `format`, with every document record filled in.
std::vector<uint8_t> calsFileOf(const oracle::Page& page, int32_t format) {
    // Kept as a named local because the image borrows its strings through `view`. Both must
    // outlive the save call below.
    Records records;
    std::vector<cals_record> view = records.view();
    cals_image image = test_support::imageViewOf(page.image);
    image.records = view.data();
    image.record_count = view.size();
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(cals_save_memory(&image, format, nullptr, &data, &size), CALS_OK);
    // The library owns the buffer's allocation, so the bytes are copied into a vector first and
    // the buffer is then given back through cals_free.
    std::vector<uint8_t> file(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return file;
}

oracle::Page corpusPage(const char* name) {
    oracle::Page page;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a page. The other helpers here that return something do the same.
    EXPECT_TRUE(oracle::readPage(corpus + "/" + name, page));
    return page;
}

// Owns one export document for a scope. The destructor frees it even when an ASSERT leaves the
// test early, so tests need no clean-up of their own for it.
struct Export {
    explicit Export(const cals_export_options* options = nullptr) {
        EXPECT_EQ(cals_export_new(options, &document), CALS_OK);
    }
    ~Export() { cals_export_free(document); }
    cals_export* document = nullptr;
};

// Puts all inputs into one document in the order given and writes that document once. The index -1
// takes every page of an input, so a TIFF of two pages adds two. The steps must succeed, so tests
// that expect a refusal call the API themselves.
std::vector<uint8_t> convert(const std::vector<std::vector<uint8_t>>& inputs, int32_t format,
                             cals_export_report* report = nullptr,
                             const cals_export_options* options = nullptr) {
    Export job(options);
    for (const auto& input : inputs) {
        EXPECT_EQ(cals_export_add_memory(job.document, input.data(), input.size(), -1), CALS_OK);
    }
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(cals_export_write_memory(job.document, format, &data, &size, report), CALS_OK);
    std::vector<uint8_t> file(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return file;
}

// Cuts out the coded pieces that cals_locate_memory finds, in the layout's order. A piece of
// length zero stays in the list as an empty vector, so positions still match tile numbers and ==
// compares count, order and bytes together.
std::vector<std::vector<uint8_t>> piecesOf(const std::vector<uint8_t>& file) {
    cals_layout layout{};
    EXPECT_EQ(cals_locate_memory(file.data(), file.size(), &layout), CALS_OK);
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t i = 0; i < layout.piece_count; ++i) {
        // The layout gives offsets from the start of the file, and the bytes are copied, so the
        // result does not depend on the layout freed below.
        const uint8_t* at = file.data() + layout.pieces[i].offset;
        pieces.emplace_back(at, at + layout.pieces[i].length);
    }
    cals_layout_free(&layout);
    return pieces;
}

// The pixels of page `index` of any file the export reads, decoded.
oracle::Image pixelsOf(const std::vector<uint8_t>& file, int32_t index = 0) {
    Export job;
    EXPECT_EQ(cals_export_add_memory(job.document, file.data(), file.size(), index), CALS_OK);
    cals_info info{};
    // Always page 0 here: `index` chose the page within the input file, and the document holds
    // nothing but that one page.
    EXPECT_EQ(cals_export_page_info(job.document, 0, &info, nullptr), CALS_OK);
    // The caller supplies the pixel buffer, so the size has to be known first. Asking for the
    // page's information must therefore come before asking for its pixels.
    oracle::Image image(info.width, info.height);
    EXPECT_EQ(cals_export_page_pixels(job.document, 0, image.pixels.data(), image.stride), CALS_OK);
    return image;
}

// Checks that page 0 of `file` carries each pair of Records. Order does not matter and further
// records are allowed; a missing pair is reported by name and the loop goes on to show the others.
void expectAllRecords(const std::vector<uint8_t>& file) {
    Export job;
    ASSERT_EQ(cals_export_add_memory(job.document, file.data(), file.size(), 0), CALS_OK);
    const cals_record* records = nullptr;
    size_t count = 0;
    ASSERT_EQ(cals_export_page_records(job.document, 0, &records, &count), CALS_OK);
    // Binding the loop to a member of the temporary Records keeps the whole object alive until the
    // loop ends.
    for (const auto& [keyword, value] : Records().values) {
        bool found = false;
        for (size_t i = 0; i < count; ++i) {
            // The left sides are std::string, so this compares text and not pointers. Keyword and
            // value must match in the same record.
            found |= keyword == records[i].keyword && value == records[i].value;
        }
        EXPECT_TRUE(found) << keyword << ": " << value;
    }
}

TEST(ExportApi, CopiesAType1StreamIntoTiffAndBack) {
    const oracle::Page page = corpusPage("refcard-1.tif");
    const std::vector<uint8_t> type1 = calsFileOf(page, CALS_FORMAT_TYPE1);
    cals_export_report report{};
    const std::vector<uint8_t> tiff = convert({type1}, CALS_EXPORT_TIFF, &report);
    // The report tells a copy from a page that was decoded and coded again. Equal pixels alone
    // could not show the difference.
    EXPECT_EQ(report.copied_pages, 1);
    Export job;
    ASSERT_EQ(cals_export_add_memory(job.document, tiff.data(), tiff.size(), 0), CALS_OK);
    EXPECT_EQ(pixelsOf(tiff).pixels, page.image.pixels);

    const std::vector<uint8_t> back = convert({tiff}, CALS_FORMAT_TYPE1, &report);
    EXPECT_EQ(report.copied_pages, 1);
    // The pieces are compared before the whole file, so a failure tells whether the code itself
    // changed or only what stands around it.
    EXPECT_EQ(piecesOf(back), piecesOf(type1));
    EXPECT_EQ(back, type1);
    // Equal files would also pass if both had lost their records. This shows that they are really
    // there.
    expectAllRecords(back);
}

TEST(ExportApi, CopiesTilesOfType2AndTileFilesIntoTiledTiff) {
    const oracle::Page page = corpusPage("mime-02.tif");
    for (int32_t format : {CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        const std::vector<uint8_t> tiled = calsFileOf(page, format);
        cals_export_report report{};
        const std::vector<uint8_t> tiff = convert({tiled}, CALS_EXPORT_TIFF, &report);
        EXPECT_EQ(report.copied_pages, 1);
        EXPECT_EQ(pixelsOf(tiff).pixels, page.image.pixels);
        // The tiled TIFF's tiles are the file's own pieces (a white tile that the file stores
        // as no bytes gets real code).
        TempFolder folder;
        writeWholeFile(folder.path("t.tif"), tiff);
        const std::vector<std::vector<uint8_t>> pieces = piecesOf(tiled);
        TIFF* opened = TIFFOpen(folder.path("t.tif").c_str(), "r");
        ASSERT_EQ(TIFFNumberOfTiles(opened), pieces.size());
        for (uint32_t tile = 0; tile < pieces.size(); ++tile) {
            if (pieces[tile].empty()) continue;
            // The buffer has 16 bytes to spare. A tile that came out longer than the file's piece
            // then shows up as a difference, where a buffer of the exact size would cut it to a
            // matching length.
            std::vector<uint8_t> raw(pieces[tile].size() + 16);
            tmsize_t read =
                TIFFReadRawTile(opened, tile, raw.data(), static_cast<tmsize_t>(raw.size()));
            raw.resize(static_cast<std::size_t>(read));
            ASSERT_EQ(raw, pieces[tile]) << "tile " << tile;
        }
        TIFFClose(opened);
        const std::vector<uint8_t> back = convert({tiff}, format);
        EXPECT_EQ(pixelsOf(back).pixels, page.image.pixels);
        // Records are asked for only on the way back to Type 2. For the tile file this test
        // compares pixels alone.
        if (format == CALS_FORMAT_TYPE2) expectAllRecords(back);
    }
}

TEST(ExportApi, KeepsEveryRecordThroughTiffAndPdf) {
    const std::vector<uint8_t> type1 = calsFileOf(corpusPage("tasn1-01.tif"), CALS_FORMAT_TYPE1);
    const std::vector<uint8_t> tiff = convert({type1}, CALS_EXPORT_TIFF);
    // The TIFF is the middle station: the records must be readable in it, survive a second TIFF
    // made from it, and return to a Type 1 file.
    expectAllRecords(tiff);
    expectAllRecords(convert({tiff}, CALS_EXPORT_TIFF));
    expectAllRecords(convert({tiff}, CALS_FORMAT_TYPE1));
    const std::vector<uint8_t> pdf = convert({type1}, CALS_EXPORT_PDF);
    // The PDF is searched as plain bytes, so the check holds only as long as the metadata is
    // written uncompressed.
    const std::string text(pdf.begin(), pdf.end());
    EXPECT_NE(text.find("<cals:doccls>CONFIDENTIAL</cals:doccls>"), std::string::npos);
    // A PDF written here reads back with its records and its code as it was.
    cals_export_report report{};
    const std::vector<uint8_t> back = convert({pdf}, CALS_FORMAT_TYPE1, &report);
    EXPECT_EQ(report.copied_pages, 1);
    EXPECT_EQ(back, type1);
}

// Sends a page with a view perspective through a PDF and reads it again. The page is built by hand
// and not by calsFileOf, because the test has to set the perspective and the resolution itself.
TEST(ExportApi, PdfKeepsATurnAsRotateAndGivesItBack) {
    const oracle::Page page = corpusPage("tasn1-01.tif");
    for (int32_t view : {3, 4, 8}) {
        SCOPED_TRACE(view);
        Export job;
        cals_image image{};
        image.width = page.image.width;
        image.height = page.image.height;
        image.stride = static_cast<int32_t>(page.image.stride);
        // cals_image has a pointer to writable pixels, so the const must be cast away. The
        // comparison at the end of the loop uses the same buffer and relies on the library only
        // reading from it.
        image.pixels = const_cast<uint8_t*>(page.image.pixels.data());
        image.x_dpi = 300;
        image.y_dpi = 300;
        image.view_perspective = view;
        ASSERT_EQ(cals_export_add_image(job.document, &image), CALS_OK);
        void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(cals_export_write_memory(job.document, CALS_EXPORT_PDF, &data, &size, nullptr),
                  CALS_OK);
        std::vector<uint8_t> pdf(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        cals_free(data);
        Export back;
        ASSERT_EQ(cals_export_add_memory(back.document, pdf.data(), pdf.size(), 0), CALS_OK);
        cals_info info{};
        ASSERT_EQ(cals_export_page_info(back.document, 0, &info, nullptr), CALS_OK);
        EXPECT_EQ(info.view_perspective, view);
        EXPECT_EQ(info.x_dpi, 300);
        // The pixels must come back in the input's own layout, not turned. The turn shows only in
        // view_perspective, so a viewer and a reader of this library each get what they need.
        EXPECT_EQ(pixelsOf(pdf).pixels, page.image.pixels);
    }
}

// Replaces a record that the input already has, then reads the written file with the ordinary load
// function and not with the export API.
TEST(ExportApi, SetsARecordOnEveryPage) {
    const std::vector<uint8_t> type1 = calsFileOf(corpusPage("tasn1-01.tif"), CALS_FORMAT_TYPE1);
    Export job;
    ASSERT_EQ(cals_export_add_memory(job.document, type1.data(), type1.size(), 0), CALS_OK);
    ASSERT_EQ(cals_export_set_record(job.document, "doccls", "SECRET"), CALS_OK);
    // Two different refusals: a keyword that may not be set through this call, and a value that
    // the records cannot hold because of its line break. Neither may spoil the document, which is
    // written just after.
    EXPECT_EQ(cals_export_set_record(job.document, "rtype", "2"), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_export_set_record(job.document, "notes", "two\nlines"), CALS_E_NOT_SUPPORTED);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(cals_export_write_memory(job.document, CALS_FORMAT_TYPE1, &data, &size, nullptr),
              CALS_OK);
    cals_image image{};
    ASSERT_EQ(cals_load_memory(data, size, nullptr, &image), CALS_OK);
    EXPECT_STREQ(cals_image_record(&image, "doccls"), "SECRET");
    // A record that was not set must keep the value from the input file.
    EXPECT_STREQ(cals_image_record(&image, "srcdocid"), "DWG-1977-0042");
    cals_image_free(&image);
    cals_free(data);
}

TEST(ExportApi, PutsSeveralInputsIntoOneDocumentInOrder) {
    const oracle::Page first = corpusPage("tasn1-01.tif");
    const oracle::Page second = corpusPage("dither.tif");
    // The inputs differ in page and in format, so a swapped order shows in the pixel checks below.
    const std::vector<uint8_t> tiff =
        convert({calsFileOf(first, CALS_FORMAT_TYPE1), calsFileOf(second, CALS_FORMAT_TYPE2)},
                CALS_EXPORT_TIFF);
    TempFolder folder;
    writeWholeFile(folder.path("two.tif"), tiff);
    int32_t pages = 0;
    ASSERT_EQ(cals_export_count_pages(folder.path("two.tif").c_str(), &pages), CALS_OK);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(pixelsOf(tiff, 0).pixels, first.image.pixels);
    EXPECT_EQ(pixelsOf(tiff, 1).pixels, second.image.pixels);
    const std::vector<uint8_t> pdf = convert({tiff}, CALS_EXPORT_PDF);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    // A format of one page only takes one.
    Export job;
    // With -1 both pages of the TIFF enter the document, which the rest of this test goes on
    // using.
    ASSERT_EQ(cals_export_add_memory(job.document, tiff.data(), tiff.size(), -1), CALS_OK);
    void* data = nullptr;
    size_t size = 0;
    // Writing the whole document as PNG is refused, not cut down to its first page. The refusal
    // must leave the document usable, since its pages are written one by one below.
    EXPECT_EQ(cals_export_write_memory(job.document, CALS_EXPORT_PNG, &data, &size, nullptr),
              CALS_E_NOT_SUPPORTED);
    // One page of the document at a time: the same file as a document of that page alone.
    for (int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // The export and the plain format constants are mixed in this list. Making each an int32_t
        // gives the braced list a single element type.
        for (int32_t format :
             {int32_t{CALS_EXPORT_PNG}, int32_t{CALS_EXPORT_TIFF}, int32_t{CALS_FORMAT_TYPE1}}) {
            cals_export_report report{};
            ASSERT_EQ(cals_export_write_page_memory(job.document, static_cast<size_t>(index),
                                                    format, &data, &size, &report),
                      CALS_OK);
            // `data` and `size` are used again for the second write, so the first result is copied
            // and freed before that.
            const std::vector<uint8_t> page(static_cast<uint8_t*>(data),
                                            static_cast<uint8_t*>(data) + size);
            cals_free(data);
            EXPECT_EQ(report.pages, 1);
            Export alone;
            ASSERT_EQ(cals_export_add_memory(alone.document, tiff.data(), tiff.size(), index),
                      CALS_OK);
            ASSERT_EQ(cals_export_write_memory(alone.document, format, &data, &size, nullptr),
                      CALS_OK);
            // Comparing whole files also requires that writing the same page twice gives the same
            // bytes, with nothing in them that changes from call to call.
            EXPECT_EQ(page, std::vector<uint8_t>(static_cast<uint8_t*>(data),
                                                 static_cast<uint8_t*>(data) + size));
            cals_free(data);
        }
    }
    // Indexes start at 0, so with two pages 2 is the first one past the end.
    EXPECT_EQ(
        cals_export_write_page_memory(job.document, 2, CALS_EXPORT_PNG, &data, &size, nullptr),
        CALS_E_INVALID_ARGUMENT);
}

// Damaged code in each copy path fails with the codec's result and leaves the file at OUT as
// it was; without the check the code is copied as it is.
TEST(ExportApi, RefusesDamagedCodeUnlessTheCheckIsOff) {
    const oracle::Page page = corpusPage("refcard-1.tif");
    struct Case {
        int32_t from;
        int32_t to;
    };
    for (Case path :
         {Case{CALS_FORMAT_TYPE1, CALS_EXPORT_TIFF}, Case{CALS_FORMAT_TYPE1, CALS_EXPORT_PDF},
          Case{CALS_FORMAT_TYPE2, CALS_EXPORT_TIFF}, Case{CALS_FORMAT_G4TILE, CALS_EXPORT_TIFF}}) {
        SCOPED_TRACE(std::to_string(path.from) + " to " + std::to_string(path.to));
        std::vector<uint8_t> file = calsFileOf(page, path.from);
        cals_layout layout{};
        ASSERT_EQ(cals_locate_memory(file.data(), file.size(), &layout), CALS_OK);
        // The longest piece, garbled in its middle.
        size_t longest = 0;
        // Finds the piece with the most code. Tiles can be very short or even empty, and the
        // longest one has room for the damage below. On a tie the first stays chosen.
        for (size_t i = 0; i < layout.piece_count; ++i) {
            if (layout.pieces[i].length > layout.pieces[longest].length) longest = i;
        }
        // Copied by value, because the piece array goes away with the layout on the next line.
        const cals_piece piece = layout.pieces[longest];
        cals_layout_free(&layout);
        // Overwrites 24 bytes from the middle on: in a piece of 1000 bytes those at 500 to 523.
        // The piece must have at least 47 bytes for this to stay inside it. The start of the code
        // remains good, so a check of the first bytes alone would not notice.
        std::memset(file.data() + piece.offset + piece.length / 2, 0xFF, 24);

        TempFolder folder;
        const std::string out = folder.path("out");
        // A known old content at the output path makes any early opening or truncation of the file
        // visible after the refusal.
        writeWholeFile(out, {'o', 'l', 'd'});
        Export job;
        // Adding the damaged file succeeds. The code is checked only when the document is written.
        ASSERT_EQ(cals_export_add_memory(job.document, file.data(), file.size(), 0), CALS_OK);
        cals_export_report report{};
        const int result = cals_export_write_file(job.document, out.c_str(), path.to, &report);
        // Results from -101 to -104 are the codec's own. The range makes sure that the write
        // failed because of the code and not for some other reason, such as a bad path.
        EXPECT_TRUE(result <= -101 && result >= -104) << result;
        EXPECT_EQ(readWholeFile(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(report.pages, 0);
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with these words.
        EXPECT_EQ(std::string(report.message).rfind("the data breaks ", 0), 0u) << report.message;

        cals_export_options options{};
        options.no_verify = 1;
        Export unchecked(&options);
        ASSERT_EQ(cals_export_add_memory(unchecked.document, file.data(), file.size(), 0), CALS_OK);
        if (path.to == CALS_EXPORT_PDF)
            continue;  // a PDF of a stream is a copy too, but the
                       // test above has shown the check there
        EXPECT_EQ(cals_export_write_file(unchecked.document, out.c_str(), path.to, &report),
                  CALS_OK);
        EXPECT_EQ(report.copied_pages, 1);
    }
}

// With `salvage` a damaged page keeps what decodes: the stream's rows before the damage as a
// load has them, or the tiles that decode; the rest white; the losses said.
TEST(ExportApi, SalvageKeepsWhatDecodesAndSaysWhatWasLost) {
    const oracle::Page page = corpusPage("refcard-1.tif");
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> file = calsFileOf(page, format);
        // Cuts off the last third: of 30000 bytes 20000 stay. The front of the file with its
        // description of the page survives, and the code ends too early.
        file.resize(file.size() * 2 / 3);
        cals_export_options options{};
        options.salvage = 1;
        Export job(&options);
        ASSERT_EQ(cals_export_add_memory(job.document, file.data(), file.size(), -1), CALS_OK);
        cals_export_losses losses{};
        ASSERT_EQ(cals_export_page_losses(job.document, 0, &losses), CALS_OK);
        EXPECT_EQ(losses.damaged, 1);
        EXPECT_NE(std::string(losses.description), "");
        cals_image kept{};
        ASSERT_EQ(cals_export_page_image(job.document, 0, &kept), CALS_OK);
        // The page keeps its full height although the code ends early. The row loops below depend
        // on this, as they use one row number for both images.
        ASSERT_EQ(kept.height, page.image.height);
        // Bytes that a row's pixels take, rounded up: a width of 1700 gives 1707 / 8 = 213. The
        // strides of the two images may differ, so rows are compared over this length and never as
        // one block.
        const size_t rowBytes = (static_cast<size_t>(kept.width) + 7) / 8;
        auto keptRow = [&](int32_t y) {
            return kept.pixels + static_cast<size_t>(y) * kept.stride;
        };
        auto wholeRow = [&](int32_t y) {
            return page.image.pixels.data() + static_cast<size_t>(y) * page.image.stride;
        };
        if (format == CALS_FORMAT_TYPE1) {
            // Rows must be both kept and lost, otherwise one of the two branches in the loop would
            // never be tested.
            ASSERT_GT(losses.rows_kept, 0);
            ASSERT_LT(losses.rows_kept, kept.height);
            for (int32_t y = 0; y < kept.height; ++y) {
                // A zero byte is eight white pixels, so a lost row must be all zeros.
                const bool white = std::all_of(keptRow(y), keptRow(y) + rowBytes,
                                               [](uint8_t byte) { return byte == 0; });
                if (y < losses.rows_kept) {
                    ASSERT_EQ(std::memcmp(keptRow(y), wholeRow(y), rowBytes), 0) << y;
                } else {
                    ASSERT_TRUE(white) << y;
                }
            }
        } else {
            // The losses give the number of tiles kept but not which ones. Only the top row is
            // compared, as its tiles lie well before the cut.
            EXPECT_GT(losses.tiles_kept, 0);
            EXPECT_LT(losses.tiles_kept, losses.tiles_total);
            EXPECT_EQ(std::memcmp(keptRow(0), wholeRow(0), rowBytes), 0);  // the first tiles
        }
        cals_image_free(&kept);
        // The same file without salvage is taken as it stands and refused when written.
        Export strict;
        const int added = cals_export_add_memory(strict.document, file.data(), file.size(), -1);
        // A refusal at the adding step is accepted too. What must not happen is that both the
        // adding and the writing succeed.
        if (added == CALS_OK) {
            void* data = nullptr;
            size_t size = 0;
            EXPECT_NE(
                cals_export_write_memory(strict.document, CALS_EXPORT_TIFF, &data, &size, nullptr),
                CALS_OK);
        }
    }
}

// The pixel limits hold when pages are added, whether their code is to be copied or decoded:
// a page beyond `max_pixels`, or pages beyond `max_total_pixels` together, are refused.
TEST(ExportApi, RefusesPagesBeyondThePixelLimits) {
    const oracle::Page page = corpusPage("tasn1-01.tif");
    const std::vector<uint8_t> file = calsFileOf(page, CALS_FORMAT_TYPE1);
    // Widened to 64 bits before the multiplication, so the product cannot overflow the 32-bit
    // width and height.
    const uint64_t pixels = static_cast<uint64_t>(page.image.width) * page.image.height;
    cals_export_options options{};
    // One pixel below the page's size, so the test sits right at the limit.
    options.max_pixels = pixels - 1;
    Export small(&options);
    EXPECT_EQ(cals_export_add_memory(small.document, file.data(), file.size(), -1),
              CALS_E_IMAGE_TOO_LARGE);
    EXPECT_EQ(cals_export_page_count(small.document), 0u);

    // Zero takes back the tight limit per page, so that from here on only the total can refuse
    // anything.
    options.max_pixels = 0;
    // Exactly two pages fit: a total equal to the limit is still allowed, and the third page would
    // bring it to three times `pixels`.
    options.max_total_pixels = 2 * pixels;
    Export two(&options);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cals_export_add_memory(two.document, file.data(), file.size(), -1), CALS_OK);
    EXPECT_EQ(cals_export_add_memory(two.document, file.data(), file.size(), -1),
              CALS_E_IMAGE_TOO_LARGE);
    // Pages handed over as pixels count towards the same total as pages read from files.
    cals_image view = test_support::imageViewOf(page.image);
    EXPECT_EQ(cals_export_add_image(two.document, &view), CALS_E_IMAGE_TOO_LARGE);
    // The two refused additions must leave the pages already taken as they were.
    EXPECT_EQ(cals_export_page_count(two.document), 2u);
}

// The raw tiles of a tiled TIFF, as libtiff reads them.
std::vector<std::vector<uint8_t>> rawTilesOf(const std::vector<uint8_t>& tiff) {
    TempFolder folder;
    writeWholeFile(folder.path("t.tif"), tiff);
    std::vector<std::vector<uint8_t>> tiles;
    TIFF* opened = TIFFOpen(folder.path("t.tif").c_str(), "r");
    EXPECT_NE(opened, nullptr);
    // EXPECT does not stop the function, so a TIFF that does not open has to end it here, before
    // libtiff is given a null handle.
    if (opened == nullptr) return tiles;
    // libtiff hands out a pointer to its own array with one byte count per tile. It is not to be
    // freed here and is valid only until TIFFClose.
    uint64_t* counts = nullptr;
    EXPECT_EQ(TIFFGetField(opened, TIFFTAG_TILEBYTECOUNTS, &counts), 1);
    for (uint32_t tile = 0; tile < TIFFNumberOfTiles(opened); ++tile) {
        std::vector<uint8_t> raw(static_cast<std::size_t>(counts[tile]));
        tmsize_t read =
            TIFFReadRawTile(opened, tile, raw.data(), static_cast<tmsize_t>(raw.size()));
        EXPECT_EQ(read, static_cast<tmsize_t>(raw.size()));
        tiles.push_back(raw);
    }
    TIFFClose(opened);
    return tiles;
}

// A tile file whose uncompressed tile is cut short: whether checked or not, coding it for a
// tiled TIFF stops at its end with a result (AddressSanitizer saw a read past it).
TEST(ExportApi, AnUncompressedTileCutShortIsNotReadPastItsEnd) {
    const std::vector<uint8_t> kept =
        readWholeFile(corpus + "/fuzz-regressions/export_cals/uncompressed-tile-cut-short");
    ASSERT_GT(kept.size(), 1u);
    for (const int32_t verify : {0, 1}) {
        cals_export_options options{};
        options.no_verify = verify == 0;
        Export job(&options);
        // The first byte of the stored input is not part of the image. The export gets the bytes
        // after it, which is why the file must be longer than one byte.
        ASSERT_EQ(cals_export_add_memory(job.document, kept.data() + 1, kept.size() - 1, -1),
                  CALS_OK);
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(cals_export_write_memory(job.document, CALS_EXPORT_TIFF, &data, &size, nullptr),
                  CALS_E_DATA_ENDED_EARLY);
        // A failed write leaves the output pointer null, so there is nothing to free.
        EXPECT_EQ(data, nullptr);
    }
}

TEST(ExportApi, CopiesTilesOfATiledTiffIntoType2AndTileFiles) {
    const oracle::Page page = corpusPage("mime-02.tif");
    const std::vector<uint8_t> type2 = calsFileOf(page, CALS_FORMAT_TYPE2);
    const std::vector<uint8_t> tiff = convert({type2}, CALS_EXPORT_TIFF);
    const std::vector<std::vector<uint8_t>> tiles = rawTilesOf(tiff);
    // Two empty lists would compare as equal, so the comparisons below mean something only if
    // there are tiles.
    ASSERT_FALSE(tiles.empty());
    for (int32_t format : {CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        cals_export_report report{};
        const std::vector<uint8_t> out = convert({tiff}, format, &report);
        EXPECT_EQ(report.copied_pages, 1);
        // The expected tiles were read by libtiff and the actual ones by this library's own
        // locator, so the check does not rest on one reader alone.
        EXPECT_EQ(piecesOf(out), tiles);
        EXPECT_EQ(pixelsOf(out).pixels, page.image.pixels);
    }
    // Type 2 to a tiled TIFF and back is the very file, records and all.
    EXPECT_EQ(convert({tiff}, CALS_FORMAT_TYPE2), type2);
}

TEST(ExportApi, RefusesADamagedTileOfATiledTiffAndWritesNothing) {
    const oracle::Page page = corpusPage("refcard-1.tif");
    std::vector<uint8_t> type2 = calsFileOf(page, CALS_FORMAT_TYPE2);
    cals_layout layout{};
    ASSERT_EQ(cals_locate_memory(type2.data(), type2.size(), &layout), CALS_OK);
    size_t longest = 0;
    for (size_t i = 0; i < layout.piece_count; ++i) {
        if (layout.pieces[i].length > layout.pieces[longest].length) longest = i;
    }
    const cals_piece piece = layout.pieces[longest];
    cals_layout_free(&layout);
    // The same kind of damage as in the test above: 24 bytes from the middle of the longest tile,
    // which leaves the start of its code intact.
    std::memset(type2.data() + piece.offset + piece.length / 2, 0xFF, 24);
    // Copied unchecked, the damaged tile reaches a tiled TIFF as it stands.
    cals_export_options unchecked{};
    unchecked.no_verify = 1;
    const std::vector<uint8_t> tiff = convert({type2}, CALS_EXPORT_TIFF, nullptr, &unchecked);

    for (int32_t format : {CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        // Two targets: `old` exists and must keep its content, while `fresh` does not exist and
        // must not be created.
        const std::string old = folder.path("old"), fresh = folder.path("fresh");
        writeWholeFile(old, {'o', 'l', 'd'});
        Export job;
        ASSERT_EQ(cals_export_add_memory(job.document, tiff.data(), tiff.size(), 0), CALS_OK);
        cals_export_report report{};
        const int result = cals_export_write_file(job.document, old.c_str(), format, &report);
        EXPECT_TRUE(result <= -101 && result >= -104) << result;
        EXPECT_EQ(readWholeFile(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // The same document is written again after a failure. It must give the same result, so a
        // refused write may not change the document.
        EXPECT_EQ(cals_export_write_file(job.document, fresh.c_str(), format, &report), result);
        EXPECT_FALSE(std::ifstream(fresh).good());
        EXPECT_EQ(report.pages, 0);
    }
}

TEST(ExportApi, RefusesBadArguments) {
    cals_export* document = nullptr;
    EXPECT_EQ(cals_export_new(nullptr, nullptr), CALS_E_INVALID_ARGUMENT);
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(cals_export_write_memory(document, CALS_EXPORT_TIFF, &data, &size, nullptr),
              CALS_E_INVALID_ARGUMENT);  // no pages
    EXPECT_EQ(cals_export_add_file(document, nullptr, 0), CALS_E_NO_FILE_NAME);
    EXPECT_EQ(cals_export_add_file(document, "/nonexistent/x.cal", 0), CALS_E_OPEN_FAILED);
    const char text[] = "not an image at all";
    // sizeof counts the closing zero as well, so 20 bytes are offered. They belong to no format
    // that the export reads.
    EXPECT_EQ(cals_export_add_memory(document, text, sizeof text, 0), CALS_E_NOT_SUPPORTED);
    EXPECT_EQ(cals_export_add_memory(document, nullptr, 5, 0), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_export_add_image(document, nullptr), CALS_E_INVALID_ARGUMENT);
    // Rows that no buffer can hold are refused before a byte is copied.
    uint8_t row[8] = {};
    cals_image endless{};
    endless.width = 64;
    endless.height = INT32_MAX;
    // The stride itself is large enough, since 64 pixels need 8 bytes. It is the product of stride
    // and height, about 4.6e18 bytes, that no buffer can have. Only 8 bytes really exist behind
    // `row`, so the refusal has to come from the numbers.
    endless.stride = INT32_MAX;
    endless.pixels = row;
    EXPECT_EQ(cals_export_add_image(document, &endless), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_export_page_info(document, 0, nullptr, nullptr), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_export_write_file(nullptr, "x", CALS_EXPORT_TIFF, nullptr),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_export_page_count(nullptr), 0u);
    const std::vector<uint8_t> type1 = calsFileOf(corpusPage("tasn1-01.tif"), CALS_FORMAT_TYPE1);
    ASSERT_EQ(cals_export_add_memory(document, type1.data(), type1.size(), 0), CALS_OK);
    // The file has a single page, number 0, so index 1 does not exist.
    EXPECT_EQ(cals_export_add_memory(document, type1.data(), type1.size(), 1),
              CALS_E_INVALID_ARGUMENT);
    // The document must hold a page by now. Without one the write would fail with
    // CALS_E_INVALID_ARGUMENT, as above, and the unknown format would not be tested.
    EXPECT_EQ(cals_export_write_memory(document, 77, &data, &size, nullptr), CALS_E_UNKNOWN_FORMAT);
    cals_export_free(document);
    // Freeing null is allowed and does nothing.
    cals_export_free(nullptr);
}

// Writing files leaves the process's umask alone: a file that another thread creates meanwhile
// must get the mode that the umask gives. The umask can only be read by setting it, so every
// call of umask() by the libraries is counted (this definition stands in front of the C
// library's) and must be none.
TEST(ExportApi, WritingFilesNeverSetsTheUmask) {
    TempFolder folder;
    // Eight rows of one byte each, all zero: a white page of 8 by 8 pixels, the smallest that
    // fills whole bytes.
    std::vector<uint8_t> pixels(8, 0);
    cals_image image{};
    image.width = image.height = 8;
    image.stride = 1;
    image.pixels = pixels.data();
    image.x_dpi = image.y_dpi = 200;
    image.view_perspective = 8;
    Export job;
    ASSERT_EQ(cals_export_add_image(job.document, &image), CALS_OK);
    // Set to zero only after the folder and the document exist, so that calls made while preparing
    // them do not count.
    umaskCalls = 0;
    for (int32_t format : {CALS_EXPORT_PNG, CALS_EXPORT_TIFF, CALS_EXPORT_PDF}) {
        const std::string out = folder.path("out" + std::to_string(format));
        EXPECT_EQ(cals_export_write_file(job.document, out.c_str(), format, nullptr), CALS_OK);
    }
    // The plain save function writes files too and has to follow the same rule as the export.
    EXPECT_EQ(cals_save_file(folder.path("out.cal").c_str(), &image, CALS_FORMAT_TYPE1, nullptr),
              CALS_OK);
    EXPECT_EQ(umaskCalls.load(), 0);
}

}  // namespace
