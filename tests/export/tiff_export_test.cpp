// Group 4 TIFF through our codec: copied strips and tiles byte for byte, libtiff reading our
// files with the same pixels, pages, records and resolutions kept, damaged code refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>

#include "export/page_coding.h"
#include "export/tiff_reader.h"
#include "export/tiff_writer.h"
#include "tests/export/export_test_pages.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using cals::exports::CodedPiece;
using cals::exports::Page;
using cals::exports::PageCoding;
using export_test::readCorpusPage;

// EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. After a failure the test goes on with whatever `file` holds.
std::vector<uint8_t> tiffOf(const std::vector<Page>& pages) {
    std::vector<uint8_t> file;
    std::string message;
    EXPECT_EQ(cals::exports::writeTiff(pages, file, message), 1) << message;
    return file;
}

// Reads one page, counted from 0, out of a copy of the file. The copy is handed over as a shared
// pointer because callers still look at the page's coded pieces after this function has returned
// and its own pointer is gone.
Page readBack(const std::vector<uint8_t>& file, int32_t index = 0) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(file);
    Page page;
    std::string message;
    EXPECT_EQ(cals::exports::readTiffPage(bytes, index, 0, page, message), 1) << message;
    return page;
}

// A piece is only a pointer and a size, so comparing code means copying the bytes out. A piece of
// no bytes gives an empty vector.
std::vector<uint8_t> bytesOf(const CodedPiece& piece) {
    return std::vector<uint8_t>(piece.data, piece.data + piece.size);
}

// libtiff's own reading of a page (strips or tiles), black where its RGBA pixel is dark.
oracle::Image libtiffPixels(const std::vector<uint8_t>& file, int directory = 0) {
    // TIFFOpen takes a path, so the bytes go through a file on disk.
    test_support::TempFolder folder;
    test_support::writeWholeFile(folder.path("page.tif"), file);
    TIFF* tiff = TIFFOpen(folder.path("page.tif").c_str(), "r");
    EXPECT_NE(tiff, nullptr);
    TIFFSetDirectory(tiff, static_cast<tdir_t>(directory));
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> rgba(static_cast<std::size_t>(width) * height);
    // Asking for the top-left origin puts row 0 at the top, where libtiff's plain RGBA call would
    // put the bottom row first. The last argument makes it stop at the first decoding error
    // instead of carrying on with a partly decoded page.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 1),
              1);
    TIFFClose(tiff);
    oracle::Image image(static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Black and white pixels have equal red, green and blue, so red alone decides. Pixel x
            // = 13 lands in byte 1 under the mask 0x80 >> 5 = 0x04. Only black bits are set, so
            // the image has to start out white.
            if (TIFFGetR(rgba[static_cast<std::size_t>(y) * width + x]) < 128) {
                image.row(static_cast<int32_t>(y))[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return image;
}

TEST(TiffExport, CopiesAStreamIntoOneStripByteForByte) {
    for (const char* name : {"tasn1-01.tif", "refcard-1.tif", "dither.tif"}) {
        SCOPED_TRACE(name);
        auto corpus = readCorpusPage(name);
        ASSERT_EQ(corpus.page.coding, PageCoding::stream);
        // Settles first that the page really holds the original stream. Otherwise the comparison
        // after the round trip could blame the TIFF writer for a change made on loading.
        ASSERT_EQ(bytesOf(corpus.page.pieces[0]), corpus.oracle.stream);
        std::vector<uint8_t> file = tiffOf({corpus.page});
        Page back = readBack(file);
        ASSERT_EQ(back.coding, PageCoding::stream);
        EXPECT_EQ(bytesOf(back.pieces[0]), corpus.oracle.stream);
        EXPECT_EQ(back.xDpi, corpus.page.xDpi);
        // Our own reader could share a mistake with our writer, so the pixels are also judged by
        // libtiff.
        oracle::Image theirs = libtiffPixels(file);
        EXPECT_EQ(theirs.pixels, corpus.oracle.image.pixels);
    }
}

TEST(TiffExport, WritesTilesThatLibtiffReadsAndThatCopyBack) {
    auto corpus = readCorpusPage("refcard-1.tif");
    // codeAsTiles changes the page it is given, so it works on a copy.
    Page tiled = corpus.page;
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 0), 1);
    ASSERT_EQ(tiled.pieces.size(), 5u * 7u);
    std::vector<uint8_t> file = tiffOf({tiled});
    EXPECT_EQ(libtiffPixels(file).pixels, corpus.oracle.image.pixels);
    Page back = readBack(file);
    ASSERT_EQ(back.coding, PageCoding::tiles);
    ASSERT_EQ(back.pieces.size(), tiled.pieces.size());
    // Compared before decodePage, which turns the page into pixels in place. Equal bytes in every
    // tile show that the writer and reader copied the code and did not code it again.
    for (std::size_t i = 0; i < tiled.pieces.size(); ++i) {
        ASSERT_EQ(bytesOf(back.pieces[i]), bytesOf(tiled.pieces[i])) << "tile " << i;
    }
    ASSERT_EQ(cals::exports::decodePage(back, 0), 1);
    EXPECT_TRUE(export_test::samePixels(back, corpus.oracle.image));
}

// A tile file stores an all-white tile as no bytes; a TIFF tile of no bytes is one that tiffcp
// and ImageMagick cannot read, so every tile written carries code.
TEST(TiffExport, WritesCodeForATileStoredAsNoBytes) {
    oracle::Image image(1100, 600);
    // Byte 3 with 0xF0 is columns 24 to 27.
    image.row(10)[3] = 0xF0;     // ink in the first tile only
    // Byte 137 starts at column 1096, and 0x10 is its fourth pixel: 1099, the last column of the
    // last row.
    image.row(599)[137] = 0x10;  // and in the last one, its last pixel
    Page tiled = export_test::pixelPageOf(image, 200);
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 0), 1);
    ASSERT_EQ(tiled.pieces.size(), 3u * 2u);
    // Tiles 1 and 4 are the middle ones of the two rows and hold no ink, so emptying them leaves
    // the picture unchanged. Tiles 2 and 3 are white as well but keep their code, so both forms of
    // a white tile are in one file.
    tiled.pieces[1] = CodedPiece{};  // white, as a tile file holds it
    tiled.pieces[4] = CodedPiece{};
    const std::vector<uint8_t> file = tiffOf({tiled});

    test_support::TempFolder folder;
    test_support::writeWholeFile(folder.path("page.tif"), file);
    TIFF* tiff = TIFFOpen(folder.path("page.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // libtiff owns this array and frees it with the handle, so the counts are checked before
    // TIFFClose.
    uint64_t* counts = nullptr;
    ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_TILEBYTECOUNTS, &counts), 1);
    for (uint32_t tile = 0; tile < TIFFNumberOfTiles(tiff); ++tile) {
        EXPECT_GT(counts[tile], 0u) << "tile " << tile;
    }
    TIFFClose(tiff);
    EXPECT_EQ(libtiffPixels(file).pixels, image.pixels);
    // libtiff's own copying tool has to get through the file as well. Its messages are discarded
    // and only the exit status counts.
    EXPECT_EQ(export_test::run("tiffcp " + folder.path("page.tif") + " " + folder.path("copy.tif") +
                               " 2>/dev/null"),
              0);
}

TEST(TiffExport, WritesOnePagePerDirectoryInOrder) {
    auto first = readCorpusPage("tasn1-01.tif");
    auto second = readCorpusPage("dither.tif");
    // One page is a single strip and the other tiles, so the file mixes both layouts and each
    // directory has to describe its own.
    Page tiled = second.page;
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 2), 1);
    std::vector<uint8_t> file = tiffOf({first.page, tiled});
    int32_t pages = 0;
    std::string message;
    ASSERT_EQ(cals::exports::countTiffPages(file, pages, message), 1);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(libtiffPixels(file, 0).pixels, first.oracle.image.pixels);
    EXPECT_EQ(libtiffPixels(file, 1).pixels, second.oracle.image.pixels);
    // Each directory is marked a page, with its number (from 0) and the count.
    test_support::TempFolder folder;
    test_support::writeWholeFile(folder.path("pages.tif"), file);
    TIFF* tiff = TIFFOpen(folder.path("pages.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    for (uint16_t directory = 0; directory < 2; ++directory) {
        SCOPED_TRACE(directory);
        ASSERT_EQ(TIFFSetDirectory(tiff, directory), 1);
        uint32_t kind = 0;
        // Nine is neither a page number nor the count expected here, so a value that was never
        // filled in cannot pass for a right one.
        uint16_t number = 9;
        uint16_t count = 9;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind), 1);
        EXPECT_EQ(kind, static_cast<uint32_t>(FILETYPE_PAGE));
        // This tag holds two values, the page's number and the total, and libtiff returns them
        // through two pointers.
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &count), 1);
        EXPECT_EQ(number, directory);
        EXPECT_EQ(count, 2);
    }
    TIFFClose(tiff);
    Page back = readBack(file, 1);
    EXPECT_EQ(back.coding, PageCoding::tiles);
    // The pages are 0 and 1, so index 2 is the first one past the end. It has to give a negative
    // result. readBack cannot be used because it expects success.
    auto bytes = std::make_shared<std::vector<uint8_t>>(file);
    Page none;
    EXPECT_LT(cals::exports::readTiffPage(bytes, 2, 0, none, message), 0);
}

TEST(TiffExport, KeepsRecordsOrientationAndTwoResolutions) {
    auto corpus = readCorpusPage("tasn1-01.tif");
    Page page = corpus.page;
    // The two resolutions differ, so swapping them or writing one for both would be noticed.
    page.xDpi = 204;
    page.yDpi = 98;
    page.viewPerspective = 8;
    // The last value contains a colon and a comma, so reading the records back must not cut a
    // value short at its punctuation. The loop below also requires the records to keep their
    // order.
    page.records = {{"srcdocid", "DWG-0042"}, {"doccls", "CONFIDENTIAL"}, {"notes", "rev B: a, b"}};
    Page back = readBack(tiffOf({page}));
    EXPECT_EQ(back.xDpi, 204);
    EXPECT_EQ(back.yDpi, 98);
    EXPECT_EQ(back.viewPerspective, 8);
    ASSERT_EQ(back.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.records[i].keyword, page.records[i].keyword);
        EXPECT_EQ(back.records[i].value, page.records[i].value);
    }
    // The srcdocid record must also arrive as the TIFF document name, where programs that know
    // nothing of the records can find it.
    bool named = false;
    for (const auto& tag : back.tiffTags)
        named |= tag.tag == TIFFTAG_DOCUMENTNAME && tag.value == "DWG-0042";
    EXPECT_TRUE(named);
}

// The peers read our strips and tiles as they read libtiff's own file of the page: tiffinfo -D
// without complaint, GDAL with the same checksum.
TEST(TiffExport, PeersReadOurFilesAsLibtiffsOwn) {
    auto corpus = readCorpusPage("bzip2-1.tif");
    Page tiled = corpus.page;
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 0), 1);
    test_support::TempFolder folder;
    test_support::writeWholeFile(folder.path("strip.tif"), tiffOf({corpus.page}));
    test_support::writeWholeFile(folder.path("tiled.tif"), tiffOf({tiled}));
    // Runs gdalinfo and returns its first "Checksum=" text up to the end of the line, or "none" if
    // there is none. Error output goes to the same file, so a failed run leaves its reason there.
    auto checksum = [&](const std::string& name) {
        const std::string out = folder.path("gdalinfo.txt");
        EXPECT_EQ(export_test::run("gdalinfo -checksum " + name + " > " + out + " 2>&1"), 0);
        const std::vector<uint8_t> text = test_support::readWholeFile(out);
        const std::string said(text.begin(), text.end());
        const std::size_t at = said.find("Checksum=");
        return at == std::string::npos ? std::string("none")
                                       : said.substr(at, said.find('\n', at) - at);
    };
    // The reference is the test file itself, which our writer has not touched.
    const std::string theirs = checksum(std::string(CALS_TEST_DATA_DIR) + "/bzip2-1.tif");
    for (const char* ours : {"strip.tif", "tiled.tif"}) {
        SCOPED_TRACE(ours);
        EXPECT_EQ(checksum(folder.path(ours)), theirs);
        const std::string errors = folder.path("tiffinfo-errors.txt");
        EXPECT_EQ(
            export_test::run("tiffinfo -D " + folder.path(ours) + " > /dev/null 2> " + errors), 0);
        // libtiff's tools can print a warning and still exit with 0, so the status alone is not
        // enough: the error output has to be empty too.
        EXPECT_TRUE(test_support::readWholeFile(errors).empty());
    }
}

// A file whose code would take a classic TIFF near its 4 GiB is written as a BigTIFF; the
// threshold is lowered here to the size of some small pages' code. Pages of pixels count with
// the code they are given, and the BigTIFF holds the same copied strips and tiles and pixels.
TEST(TiffExport, ChoosesBigTiffForCodeNearFourGigabytes) {
    auto strip = readCorpusPage("tasn1-01.tif");
    auto tiledPage = readCorpusPage("dither.tif");
    auto pixelPage = readCorpusPage("bzip2-1.tif");
    Page tiled = tiledPage.page;
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 0), 1);
    const std::vector<Page> pages = {strip.page, tiled,
                                     export_test::pixelPageOf(pixelPage.oracle.image, 300)};
    // Adds up the code that is copied as it stands. The page of pixels has yet to be coded and
    // brings nothing to this sum.
    uint64_t pieces = 0;
    for (const Page& page : pages) {
        for (const CodedPiece& piece : page.pieces) pieces += piece.size;
    }
    // In the same order as `pages`, because the directory number picks the image to compare with.
    const oracle::Image* images[] = {&strip.oracle.image, &tiledPage.oracle.image,
                                     &pixelPage.oracle.image};
    struct Case {
        uint64_t bigTiffFrom;
        uint8_t version;  // 42: classic, 43: BigTIFF
    };
    // Past the copied pieces alone, the coded page of pixels takes the file over the line.
    for (Case choice : {Case{cals::exports::bigTiffCodeBytes, 42}, Case{pieces + 1, 43}}) {
        SCOPED_TRACE(choice.bigTiffFrom);
        std::vector<uint8_t> file;
        std::string message;
        // With a threshold of pieces + 1 the copied code falls one byte short, so the file becomes
        // a BigTIFF only if the writer also counts the code it makes for the page of pixels.
        ASSERT_EQ(cals::exports::writeTiff(pages, file, message, choice.bigTiffFrom), 1) << message;
        ASSERT_GE(file.size(), 4u);
        // The version follows the two byte-order marks. In a little-endian file its low byte comes
        // first, so 42 or 43 stands at index 2.
        EXPECT_EQ(file[2], choice.version);
        for (int directory = 0; directory < 3; ++directory)
            EXPECT_EQ(libtiffPixels(file, directory).pixels, images[directory]->pixels);
        // Page 0 was a strip and page 1 tiles, and their code must come back unchanged in the
        // larger format as well as in the classic one.
        Page back = readBack(file, 0);
        EXPECT_EQ(bytesOf(back.pieces[0]), strip.oracle.stream);
        back = readBack(file, 1);
        ASSERT_EQ(back.pieces.size(), tiled.pieces.size());
        for (std::size_t i = 0; i < tiled.pieces.size(); ++i)
            ASSERT_EQ(bytesOf(back.pieces[i]), bytesOf(tiled.pieces[i])) << "tile " << i;
    }
}

// Descriptive tags go from one TIFF to the next, as tiffcp keeps them.
TEST(TiffExport, KeepsTheDescriptiveTagsOfATiff) {
    auto corpus = readCorpusPage("tasn1-01.tif");
    Page page = corpus.page;
    page.tiffTags = {{TIFFTAG_ARTIST, "A. Draughtsman"},
                     {TIFFTAG_COPYRIGHT, "(c) 1977 the owner"},
                     {TIFFTAG_IMAGEDESCRIPTION, "General arrangement, sheet 2"},
                     {TIFFTAG_SOFTWARE, "a scanner"}};
    // The file is written and read twice. The first pass shows that the tags are stored, the
    // second that tags which came from a TIFF go out again in the next one.
    Page back = readBack(tiffOf({page}));
    Page again = readBack(tiffOf({back}));
    // Equal counts rule out tags added or doubled on the way, and the loop then finds each one by
    // number and text, in whatever order they come back.
    ASSERT_EQ(again.tiffTags.size(), page.tiffTags.size());
    for (const auto& tag : page.tiffTags) {
        bool found = false;
        for (const auto& kept : again.tiffTags)
            found |= kept.tag == tag.tag && kept.value == tag.value;
        EXPECT_TRUE(found) << tag.value;
    }
    EXPECT_TRUE(again.records.empty());  // a description that is no CALS records stays text
}

// A TIFF whose Group 4 data cannot be copied as it is (several strips, bits in reverse order,
// 1 = white) is decoded by our codec to the same pixels.
TEST(TiffExport, DecodesStripsThatCannotBeCopied) {
    auto corpus = readCorpusPage("bzip2-1.tif");
    const oracle::Image& image = corpus.oracle.image;
    struct Case {
        uint16_t fillOrder;
        uint16_t photometric;
        uint32_t rowsPerStrip;
    };
    for (Case layout : {Case{FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE, 100},
                        Case{FILLORDER_LSB2MSB, PHOTOMETRIC_MINISWHITE, 3300},
                        Case{FILLORDER_MSB2LSB, PHOTOMETRIC_MINISBLACK, 512}}) {
        SCOPED_TRACE(layout.rowsPerStrip);
        test_support::TempFolder folder;
        TIFF* tiff = TIFFOpen(folder.path("in.tif").c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
        // The bit order concerns the compressed code in the file. The rows handed to libtiff below
        // stay in the usual order, leftmost pixel in the high bit.
        TIFFSetField(tiff, TIFFTAG_FILLORDER, layout.fillOrder);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        std::vector<uint8_t> row(image.stride);
        for (int32_t y = 0; y < image.height; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Where 0 means black the row is inverted first, so each layout stores the same
                // visible picture and one image serves to check them all.
                row[i] = layout.photometric == PHOTOMETRIC_MINISBLACK ? ~image.row(y)[i]
                                                                      : image.row(y)[i];
            }
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 1);
        }
        // Closing writes the last strip and the directory, so the file can only be read back after
        // this.
        TIFFClose(tiff);
        Page page = readBack(test_support::readWholeFile(folder.path("in.tif")));
        // The reader must have chosen to decode. A page still marked as stream or tiles would hand
        // on code in a layout the copying path does not take.
        ASSERT_EQ(page.coding, PageCoding::pixels);
        EXPECT_TRUE(export_test::samePixels(page, image));
    }
}

// Tiles of any size, as tiffcp writes them: decoded with the default pixel limit, for every
// output to code again.
TEST(TiffExport, DecodesTilesOfEverySize) {
    auto corpus = readCorpusPage("refcard-1.tif");
    // Smaller tiles, larger tiles and tiles that are not square, so neither the size nor equal
    // sides may be taken for granted.
    for (const char* size :
         {"-w 256 -l 256", "-w 128 -l 128", "-w 1024 -l 1024", "-w 512 -l 256"}) {
        SCOPED_TRACE(size);
        test_support::TempFolder folder;
        test_support::writeWholeFile(folder.path("in.tif"), tiffOf({corpus.page}));
        // tiffcp starts from our own strip file and codes it again as Group 4 tiles of the given
        // size, so the file read below was laid out by libtiff.
        ASSERT_EQ(export_test::run("tiffcp -c g4 -t " + std::string(size) + " " +
                                   folder.path("in.tif") + " " + folder.path("tiled.tif")),
                  0);
        Page page = readBack(test_support::readWholeFile(folder.path("tiled.tif")));
        ASSERT_EQ(page.coding, PageCoding::pixels);
        EXPECT_TRUE(export_test::samePixels(page, corpus.oracle.image));
    }
}

TEST(TiffExport, ChecksCodeBeforeItIsCopied) {
    auto corpus = readCorpusPage("refcard-1.tif");
    // Sound code has to pass first, or the refusals below would prove nothing.
    EXPECT_EQ(cals::exports::checkCodedPage(corpus.page, 0), 1);
    std::vector<uint8_t> damaged = corpus.oracle.stream;
    // Forty zero bytes are 320 zero bits in a row. No Group 4 code word has nearly so many, so a
    // decoder cannot read across them. The stream must be at least 5040 bytes long for this range
    // to exist.
    std::fill(damaged.begin() + 5000, damaged.begin() + 5040, 0);
    Page page = corpus.page;
    // The piece points into `damaged` and does not own the bytes, so the vector has to outlive the
    // check.
    page.pieces = {CodedPiece{damaged.data(), damaged.size(), false}};
    const int result = cals::exports::checkCodedPage(page, 0);
    // Any of the four codes from -104 to -101 will do, because which error is met first depends on
    // where the decoder stands when it reaches the zeros.
    EXPECT_TRUE(result <= -101 && result >= -104) << result;

    Page tiled = corpus.page;
    ASSERT_EQ(cals::exports::codeAsTiles(tiled, 0), 1);
    // bytesOf makes a separate copy, so cutting it short leaves the original code alone. The
    // pointer is taken after the resize, when the vector has its final size.
    std::vector<uint8_t> tile = bytesOf(tiled.pieces[7]);
    tile.resize(tile.size() / 2);
    tiled.pieces[7] = CodedPiece{tile.data(), tile.size(), false};
    // One broken tile among sound ones is enough to refuse the page. Only the sign of the result
    // is checked here.
    EXPECT_LT(cals::exports::checkCodedPage(tiled, 3), 0);
}

}  // namespace
