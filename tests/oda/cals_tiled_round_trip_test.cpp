// Type 2 files saved and loaded through the filter's entry points with the real codec service:
// identical pixels for small, odd and large images, with and without the text header; tiles
// that libtiff decodes; and bodies from other producers built around real coded tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "coding/bitmap.h"
#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/oda/oda_fixtures.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"
#include "tests/support/tiff_oracle.h"

namespace {

using odafixtures::BodyOptions;
using odafixtures::Bytes;
using odafixtures::Form;
using platform_tests::OwnedBitmap;

// Each test gets its own folder, and the helpers address files in it by bare name, so a name
// handed to save can later be read back through folder.path(name).
class CalsTiledRoundTrip : public ::testing::Test {
  protected:
    platform_tests::TempFolder folder;

    // Saves one bit per pixel in format 130 and returns the path. The check is an EXPECT because a
    // gtest ASSERT cannot be used in a function that returns a value; a failed save therefore
    // still returns a path, and the later load reports a second failure.
    std::string save(Bitmap* bitmap, const std::string& name) {
        std::string path = folder.path(name);
        SaveRequest request{};
        request.fileName = path.c_str();
        request.bitmap = bitmap;
        request.bitsPerPixel = 1;
        request.format = 130;
        EXPECT_EQ(fltSave(&request), resultSuccess) << name;
        return path;
    }

    // Fills the caller's empty bitmap. The FileInfo lives only for the call, so tests that need
    // the identified values ask identify instead.
    ResultCode load(const std::string& path, OwnedBitmap& bitmap) {
        FileInfo info{};
        LoadRequest request{};
        request.fileName = path.c_str();
        request.bitmap = bitmap.get();
        request.info = &info;
        return fltLoad(&request);
    }

    // Loading and saving take a file name, but fltInfo takes an open handle, so the file is opened
    // here and stays open until the function returns.
    FileInfo identify(const std::string& path) {
        FileInfo info{};
        platform_tests::OpenFile file(path, fileFlagsForLoad, fileModeRead);
        InfoRequest request{};
        request.file = file.handle();
        request.info = &info;
        EXPECT_EQ(fltInfo(&request), resultSuccess) << path;
        return info;
    }

    // The document of a saved file stored without its text header.
    std::string documentAlone(const std::string& path) {
        Bytes bytes = platform_tests::readWholeFile(path);
        std::string alone = path + ".oda";
        // The first 2048 bytes are the text header. The file must be at least that long, or the
        // range would start past its end.
        platform_tests::writeWholeFile(alone, Bytes(bytes.begin() + 2048, bytes.end()));
        return alone;
    }

    // Saves, loads back, and loads the document alone; both must give the same pixels.
    void roundTrip(Bitmap* image, const std::string& name) {
        // An ASSERT that fails in this function leaves only this function. The calling test goes
        // on, so its later checks may fail as a consequence of the first one.
        std::string path = save(image, name);
        OwnedBitmap loaded;
        ASSERT_EQ(load(path, loaded), resultSuccess) << name;
        // compareBitmaps gives an empty string for equal bitmaps, so a mismatch shows its text in
        // the failure message.
        EXPECT_EQ(platform_tests::compareBitmaps(*image, *loaded), "") << name;

        std::string alone = documentAlone(path);
        FileInfo info = identify(alone);
        EXPECT_EQ(info.format, 130) << name;
        EXPECT_STREQ(info.name, "CCITT G4,Tiled");
        EXPECT_EQ(info.width, image->width) << name;
        EXPECT_EQ(info.height, image->height) << name;
        OwnedBitmap loadedAlone;
        ASSERT_EQ(load(alone, loadedAlone), resultSuccess) << name << " without text header";
        EXPECT_EQ(platform_tests::compareBitmaps(*image, *loadedAlone), "") << name;
    }
};

// Reads a four-byte length or size, high byte first: 00 00 09 F6 gives 2550. The index is not
// checked, so at + 3 must lie inside the bytes. The casts come before the shifts because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t bigEndianAt(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Both divisions round up, so a partly filled tile at the right or bottom edge counts as a whole
// one. A 2550 x 3300 page gives 5 x 7 = 35 tiles.
size_t tileCount(const Bitmap& bitmap) {
    return static_cast<size_t>((bitmap.width + 511) / 512) *
           static_cast<size_t>((bitmap.height + 511) / 512);
}

// The coded tiles of a file our saver wrote, in file order.
std::vector<Bytes> codedTiles(const Bytes& file, size_t tiles) {
    std::vector<Bytes> coded;
    // The first tile follows 2048 bytes of text header, 299 of document preamble, 62 of raster
    // preamble, three index bytes per tile and the 6-byte header of the tile sequence. For 35
    // tiles that is 2415 + 105 = 2520.
    size_t at = 2415 + 3 * tiles;
    for (size_t j = 0; j < tiles; ++j) {
        // at() throws when a wrong length has led the walk past the end, which gtest reports as a
        // failure instead of reading foreign memory.
        EXPECT_EQ(file.at(at), 0x04);
        EXPECT_EQ(file.at(at + 1), 0x84);
        size_t length = bigEndianAt(file, at + 2);
        // The tile header takes six bytes: the tag 04, the length form 84 and four length bytes.
        // Only the coded data after it is kept.
        coded.emplace_back(file.begin() + at + 6, file.begin() + at + 6 + length);
        at += 6 + length;
    }
    // The last tile must end exactly at the end of the file, so a wrong length or stray trailing
    // bytes show up here.
    EXPECT_EQ(at, file.size());
    return coded;
}

// Decodes one coded tile with libtiff, as a 512 x 512 Group 4 image.
bool decodeWithLibtiff(const Bytes& coded, Bytes* rows) {
    oracle::Image image;
    // On failure the caller's rows stay untouched.
    if (!oracle::libtiffDecode(coded, 512, 512, image)) return false;
    *rows = std::move(image.pixels);
    return true;
}

// Every tile of the saved file is a Group 4 stream of the matching part of the image.
void expectTilesDecodeWithLibtiff(const Bytes& file, const Bitmap& image) {
    size_t tiles = tileCount(image);
    std::vector<Bytes> coded = codedTiles(file, tiles);
    int32_t across = (image.width + 511) / 512;
    for (size_t j = 0; j < coded.size(); ++j) {
        Bytes rows;
        ASSERT_TRUE(decodeWithLibtiff(coded[j], &rows)) << "tile " << j;
        // Tiles run left to right, then down. In an image five tiles across, tile 7 is the third
        // of the second row, with left 1024 and top 512.
        int32_t left = static_cast<int32_t>(j % across) * 512;
        int32_t top = static_cast<int32_t>(j / across) * 512;
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) {
                // Edge tiles are coded at the full 512 x 512, and their pixels beyond the image
                // must be clear. The test of inside also keeps pixelAt from being asked for a
                // pixel the bitmap does not have.
                bool inside = left + x < image.width && top + y < image.height;
                bool want = inside && platform_tests::pixelAt(image, left + x, top + y);
                // A decoded row is 64 bytes with the leftmost pixel in the highest bit: x = 10 is
                // byte 1, shifted right by 5.
                bool got = (rows[y * 64 + x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(got, want) << "tile " << j << " pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// Sizes whose bytes hold 80 02 or 80 04 (32770 is 00 00 80 02), which the scan of a document
// alone once took for a second size; with a few rows or columns to keep the pixels few.
TEST_F(CalsTiledRoundTrip, DocumentsAloneOfEverySizeNearTheSizeMarksLoad) {
    std::vector<int32_t> sizes;
    // 32768 is 00 00 80 00 and 98304 is 00 01 80 00, so adding 2 or 4 ends each size in 80 02 or
    // 80 04. The neighbours 0, 1 and 3 are covered as well.
    for (int32_t base : {32768, 98304}) {
        for (int32_t extra = 0; extra <= 4; ++extra) sizes.push_back(base + extra);
    }
    uint32_t seed = 40;
    for (int32_t size : sizes) {
        for (bool wide : {true, false}) {
            // Each size is tried as a width and as a height, since the two are stored in different
            // places of the document.
            OwnedBitmap image(wide ? size : 3, wide ? 3 : size);
            // The seed is raised before each use, so the twenty images take seeds 41 to 60 and a
            // failing one can be made again.
            platform_tests::fillRandom(*image.get(), ++seed, 20);
            roundTrip(image.get(), "size-" + std::to_string(size) + (wide ? "-wide" : "-tall"));
        }
    }
}

TEST_F(CalsTiledRoundTrip, BlankAndTinyImages) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint32_t blackIn256;
    };
    // 513 x 1 and 1 x 513 need a second tile for a single pixel, and 512 x 512 fills one tile
    // exactly. Black counts of 256 and 0 give wholly black and wholly white images.
    for (Case c : {Case{"1x1 black", 1, 1, 256}, Case{"1x1 white", 1, 1, 0},
                   Case{"512x512 white", 512, 512, 0}, Case{"513x1", 513, 1, 128},
                   Case{"1x513", 1, 513, 128}, Case{"1000x700", 1000, 700, 40}}) {
        OwnedBitmap image(c.width, c.height);
        platform_tests::fillRandom(*image.get(), 7, c.blackIn256);
        image->resolution = 200;
        roundTrip(image.get(), c.name);
        // The file from roundTrip is still there, because the document without its header went to
        // a separate path ending in .oda.
        Bytes file = platform_tests::readWholeFile(folder.path(c.name));
        expectTilesDecodeWithLibtiff(file, *image);
    }
}

TEST_F(CalsTiledRoundTrip, CorpusPageHasTheExampleLayout) {
    OwnedBitmap page;
    platform_tests::readTiffPage(platform_tests::corpusPath("tasn1-01.tif"), page);
    // The fixed offsets below, such as 2514 and 2520, hold only for 35 tiles, so a page of another
    // size has to stop the test here.
    ASSERT_EQ(page->width, 2550);
    ASSERT_EQ(page->height, 3300);
    page->resolution = 300;
    page->viewPerspective = 3;
    roundTrip(page.get(), "tasn1-01.cal");
    // The saver hands the codec a bitmap with perspective 0, so the caller's own value must be
    // back in place after the save.
    EXPECT_EQ(page->viewPerspective, 3);

    Bytes file = platform_tests::readWholeFile(folder.path("tasn1-01.cal"));
    uint32_t tilesBytes = static_cast<uint32_t>(file.size() - 2520);
    // The length at offset 295 covers all that follows it: 62 bytes of raster preamble, 105 of
    // tile index and 6 of sequence header make 173, and the tiles come on top.
    EXPECT_EQ(bigEndianAt(file, 2048 + 295), 173 + tilesBytes);
    // 30 is the BER tag of a SEQUENCE, and 84 says that four length bytes follow.
    EXPECT_EQ(Bytes(file.begin() + 2514, file.begin() + 2516), Bytes({0x30, 0x84}));
    EXPECT_EQ(bigEndianAt(file, 2516), tilesBytes);
    EXPECT_EQ(file[2048 + 46], 4) << "density code for 300 dpi";
    expectTilesDecodeWithLibtiff(file, *page);

    FileInfo info = identify(folder.path("tasn1-01.cal"));
    EXPECT_EQ(info.format, 130);
    EXPECT_EQ(info.viewPerspective, 3);
    EXPECT_EQ(info.xResolution, 300);
}

// The other corpus pages: widths that are not whole bytes, 400 dpi, and a noise page whose
// tiles code larger than raw and must still be Group 4 streams (a Type 2 tile has no flag
// that could mark it as stored).
TEST_F(CalsTiledRoundTrip, CorpusPages) {
    struct Page {
        const char* name;
        int32_t resolution;
    };
    for (Page page :
         {Page{"tasn1-02.tif", 300}, Page{"bzip2-1.tif", 300}, Page{"refcard-1.tif", 300},
          Page{"mime-02.tif", 400}, Page{"dither.tif", 300}}) {
        // Names the page in failures raised inside the helpers, whose own messages give only a
        // tile or a pixel.
        SCOPED_TRACE(page.name);
        OwnedBitmap original;
        platform_tests::readTiffPage(platform_tests::corpusPath(page.name), original);
        original->resolution = page.resolution;
        std::string name = std::string(page.name) + ".cal";
        roundTrip(original.get(), name);
        Bytes file = platform_tests::readWholeFile(folder.path(name));
        expectTilesDecodeWithLibtiff(file, *original);
        // The comparison is exact because 300 and 400 are both resolutions that a density code
        // reads back unchanged.
        EXPECT_EQ(identify(folder.path(name)).xResolution, page.resolution);
    }
}

TEST_F(CalsTiledRoundTrip, LargeCorpusDrawing) {
    OwnedBitmap drawing;
    platform_tests::readTiffPage(platform_tests::corpusPath("drawing-e.tif"), drawing);
    // This size makes 27 x 18 = 486 tiles, of which the last column holds 288 image columns and
    // the last row 96 image rows.
    ASSERT_EQ(drawing->width, 13600);
    ASSERT_EQ(drawing->height, 8800);
    drawing->resolution = 300;
    roundTrip(drawing.get(), "drawing-e.cal");
}

// Bodies our saver never writes, around the tiles our codec coded for an image.
class OtherProducers : public CalsTiledRoundTrip {
  protected:
    void SetUp() override {
        // 2048 x 600 gives four tiles across and two down. The lower row has only 88 image rows in
        // each tile.
        image = std::make_unique<OwnedBitmap>(2048, 600);
        // Tile 0 blank (a short coded tile), the others ever busier.
        for (int32_t y = 0; y < 600; ++y) {
            // Columns 0 to 511 are never drawn, so tile 4, below tile 0, gets no black pixels
            // either.
            for (int32_t x = 512; x < 2048; ++x) {
                uint32_t busy = static_cast<uint32_t>(x / 512);
                uint32_t hash = (static_cast<uint32_t>(x) * 2654435761u) ^ (y * 40503u);
                // Tile column 1 gets one line of 88 black pixels in row 100, which leaves its
                // lower tile empty. Columns 2 and 3 turn black where the top hash byte is below 60
                // or 90, about a quarter and a third of their pixels. The hash depends on x and y
                // alone, so each run draws the same image.
                bool black = busy == 1 ? (y == 100 && x < 600) : (hash >> 24) < busy * 30;
                platform_tests::setPixel(*image->get(), x, y, black);
            }
        }
        (*image)->resolution = 200;
        std::string path = save(image->get(), "source.cal");
        saved = platform_tests::readWholeFile(path);
        coded = codedTiles(saved, 8);
    }

    // Tiles with the requested forms, or the next larger form that holds the tile.
    std::vector<odafixtures::Tile> tilesWithForms(const std::vector<Form>& wanted) const {
        std::vector<odafixtures::Tile> tiles;
        for (size_t j = 0; j < coded.size(); ++j) {
            // The wanted forms repeat over the tiles: with four forms, tiles 0 and 4 ask for the
            // first.
            Form form = wanted[j % wanted.size()];
            size_t size = coded[j].size();
            // The three steps must run from the smallest form up, as each may hand on to the next.
            // A 300-byte tile that asks for the short form becomes long1, then long2, and stops
            // there. The short form ends at 0x7F because the top bit of a BER length byte marks
            // the long forms.
            if (form == Form::shortForm && size > 0x7F) form = Form::long1;
            if (form == Form::long1 && size > 0xFF) form = Form::long2;
            if (form == Form::long2 && size > 0xFFFF) form = Form::long4;
            tiles.emplace_back(form, coded[j]);
        }
        return tiles;
    }

    // The expected pixels are those of the image from SetUp, since the tests change only the
    // container around its tiles.
    void expectLoads(const Bytes& file, const std::string& name) {
        std::string path = folder.path(name);
        platform_tests::writeWholeFile(path, file);
        OwnedBitmap loaded;
        ASSERT_EQ(load(path, loaded), resultSuccess) << name;
        EXPECT_EQ(platform_tests::compareBitmaps(**image, *loaded), "") << name;
    }

    std::unique_ptr<OwnedBitmap> image;
    // Later tests borrow the first 2048 bytes as a text header, which fits because their bodies
    // describe an image of the same size.
    Bytes saved;
    std::vector<Bytes> coded;
};

TEST_F(OtherProducers, MixedTileLengthFormsAndIndefiniteLengths) {
    // Without this check a larger blank tile would silently move up to a longer form, and the
    // short form would go untested.
    ASSERT_LT(coded[0].size(), 0x80u) << "the blank tile fits the short form";
    BodyOptions options;
    options.width = 2048;
    options.height = 600;
    options.tiles = tilesWithForms({Form::shortForm, Form::long1, Form::long2, Form::long4});
    // An indefinite BER length gives no byte count; the contents run to an end marker of two zero
    // bytes. A loader must find the tiles without relying on these lengths.
    options.indexForm = Form::indefinite;
    options.tilingForm = Form::indefinite;
    options.setForm = Form::indefinite;
    options.attributesForm = Form::indefinite;
    options.sequenceForm = Form::indefinite;
    // 0x24 is the BER tag of a constructed OCTET STRING, where our saver writes the SEQUENCE tag
    // 0x30.
    options.sequenceTag = 0x24;
    Bytes body = odafixtures::buildBody(options);
    Bytes withHeader(saved.begin(), saved.begin() + 2048);
    odafixtures::append(withHeader, body);
    expectLoads(withHeader, "mixed.cal");
    // The same body without a text header must be recognised from its own elements.
    expectLoads(body, "mixed.oda");
}

TEST_F(OtherProducers, ShortProfileLayout) {
    BodyOptions options;
    options.width = 2048;
    options.height = 600;
    // Shorter length fields move what follows them, so the sizes and tiles no longer stand at the
    // offsets our saver uses.
    options.profileForm = Form::shortForm;
    options.setForm = Form::shortForm;
    options.attributesForm = Form::shortForm;
    options.indexForm = Form::shortForm;
    options.rasterForm = Form::long4;
    options.sequenceForm = Form::long2;
    // Even tiles take long2 even when a shorter form would do, so a length with leading zero bytes
    // must be read too. Odd tiles use the short form only where they fit it.
    options.tiles = tilesWithForms({Form::long2, Form::shortForm});
    Bytes file(saved.begin(), saved.begin() + 2048);
    odafixtures::append(file, odafixtures::buildBody(options));
    expectLoads(file, "short-profile.cal");
}

}  // namespace
