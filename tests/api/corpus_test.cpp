// Every corpus page in every format loads through the public library, from a file and from
// memory, to the pixels that fltLoad gives; a save through the library writes the filter's
// bytes; the located pieces decode to the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "coding/bitmap.h"
#include "filter/entry_points.h"
#include "tests/api/api_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/temp_folder.h"

namespace {

using api_tests::compareRows;
using api_tests::Rows;
using api_tests::rowsOf;

// Each case pairs one page name with one format. SetUp writes the page with fltSave and keeps the
// result twice, as the file at path_ and as the bytes in bytes_; the tests hand both to the cals_
// functions. The pixels are held against page_, the written bytes against bytes_. compareRows and
// decodePieces answer with text, and an empty string is the pass.
constexpr int32_t pageResolution = 300;
// Eight pixels share a byte. The literal 64 in decodePieces and placeTile is the byte width of a
// row of 512 pixels, so the tile size and that literal must change together.
constexpr int32_t tileBytes = CALS_TILE_SIZE * CALS_TILE_SIZE / 8;

const int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_G4TILE, CALS_FORMAT_TYPE2};

// GoogleTest builds a new fixture for each test, so each one saves its page anew into a folder of
// its own.
class CorpusPage : public testing::TestWithParam<std::tuple<const char*, int32_t>> {
  protected:
    void SetUp() override {
        page_ = corpus::readPage(std::get<0>(GetParam()));
        format_ = std::get<1>(GetParam());
        path_ = folder_.path("page");
        Bitmap bitmap = api_tests::hostBitmapOf(page_.image, pageResolution);
        SaveRequest request{};
        request.fileName = path_.c_str();
        request.bitmap = &bitmap;
        request.bitsPerPixel = 1;
        request.format = format_;
        // The request points at path_ and at the local bitmap, so the bitmap is released only
        // after this call. A failed save ends the case here, before the test body runs.
        ASSERT_EQ(fltSave(&request), 1);
        bitmapRelease(&bitmap);
        bytes_ = api_tests::readFile(path_);
    }

    // The columns of the page: a tile file holds whole bytes of a row, so it may be wider.
    Rows pageColumns(Rows loaded) const {
        // A page of 1003 columns fills 126 bytes and may come back 1008 wide; 1011 would be a
        // whole byte too many and fails. Only the width of the copy is cut, so the extra columns
        // drop out of the comparison.
        EXPECT_GE(loaded.width, page_.image.width);
        EXPECT_LT(loaded.width, page_.image.width + 8);
        loaded.width = page_.image.width;
        return loaded;
    }

    // Decodes every located piece into its place of a page-sized image.
    std::string decodePieces(const cals_layout& layout, oracle::Image& out) {
        // The size comes from the located layout, not from page_, so a wrong size there shows up
        // in the later comparison.
        out = oracle::Image(layout.info.width, layout.info.height);
        if (!layout.tiled) {
            const cals_piece& piece = layout.pieces[0];
            int result = cals_g4_decode(bytes_.data() + piece.offset, piece.length, out.width,
                                        out.height, out.pixels.data(), out.stride);
            return result == CALS_OK ? "" : cals_strerror(result);
        }
        // One buffer serves every tile, so placeTile must copy a tile out before the next one is
        // decoded.
        std::vector<uint8_t> tile(tileBytes);
        for (int32_t row = 0; row < layout.tiles_down; ++row) {
            for (int32_t column = 0; column < layout.tiles_across; ++column) {
                // The pieces stand row by row: with 3 tiles across, row 1 and column 2 give piece
                // 5.
                const cals_piece& piece = layout.pieces[row * layout.tiles_across + column];
                int result = cals_tile_decode(bytes_.data() + piece.offset, piece.length,
                                              piece.uncompressed, tile.data(), 64);
                if (result != CALS_OK) return cals_strerror(result);
                placeTile(tile, column, row, out);
            }
        }
        return "";
    }

    // Copies the part of a tile that lies on the page. Tiles at the right and bottom edges reach
    // past it: with a stride of 138 bytes, column 2 starts at byte 128 and only 10 of its 64 bytes
    // are copied. The subtraction is unsigned, so left must not exceed the stride.
    static void placeTile(const std::vector<uint8_t>& tile, int32_t column, int32_t row,
                          oracle::Image& out) {
        const int32_t top = row * CALS_TILE_SIZE;
        const std::size_t left = static_cast<std::size_t>(column) * 64;
        for (int32_t y = 0; y < CALS_TILE_SIZE && top + y < out.height; ++y) {
            std::size_t bytes = std::min<std::size_t>(64, out.stride - left);
            std::memcpy(out.row(top + y) + left, tile.data() + y * 64, bytes);
        }
    }

    test_support::TempFolder folder_;
    oracle::Page page_;
    int32_t format_ = 0;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

TEST_P(CorpusPage, LoadsAsFltLoadDoesFromFileAndMemory) {
    Bitmap expected{};
    FileInfo info{};  // fltLoad fills in the orientation alone
    LoadRequest request{};
    request.fileName = path_.c_str();
    request.bitmap = &expected;
    request.info = &info;
    ASSERT_EQ(fltLoad(&request), 1);
    EXPECT_EQ(compareRows(rowsOf(page_.image), pageColumns(rowsOf(expected))), "");

    cals_image fromFile{};
    cals_image fromMemory{};
    ASSERT_EQ(cals_load_file(path_.c_str(), nullptr, &fromFile), CALS_OK);
    ASSERT_EQ(cals_load_memory(bytes_.data(), bytes_.size(), nullptr, &fromMemory), CALS_OK);
    for (const cals_image* loaded : {&fromFile, &fromMemory}) {
        // Neither side goes through pageColumns here, so the extra columns of a tile file are not
        // cut off first.
        EXPECT_EQ(compareRows(rowsOf(expected), rowsOf(*loaded)), "");
        EXPECT_EQ(loaded->stride, expected.stride);
        EXPECT_EQ(loaded->x_dpi, expected.resolution);
        EXPECT_EQ(loaded->y_dpi, expected.resolution);
        EXPECT_EQ(loaded->view_perspective, expected.viewPerspective);
    }
    // These two values are needed after bitmapRelease, so they are copied out first.
    const int32_t expectedWidth = expected.width;
    const int32_t expectedView = expected.viewPerspective;
    bitmapRelease(&expected);
    cals_image_free(&fromFile);
    cals_image_free(&fromMemory);

    cals_info identified{};
    ASSERT_EQ(cals_identify_memory(bytes_.data(), bytes_.size(), &identified), CALS_OK);
    EXPECT_EQ(identified.format, format_);
    // The width is the one fltLoad gave, since a tile file may state more columns than the page
    // has; the height must be the page's own.
    EXPECT_EQ(identified.width, expectedWidth);
    EXPECT_EQ(identified.height, page_.image.height);
    EXPECT_EQ(identified.x_dpi, pageResolution);
    EXPECT_EQ(identified.y_dpi, pageResolution);
    EXPECT_EQ(identified.view_perspective, expectedView);
}

// The library writes the filter's bytes, but for the classification of an image that states
// none: the filter writes doccls: UNCLASS, the library doccls: NONE.
TEST_P(CorpusPage, SavesTheFilterBytes) {
    cals_image image = api_tests::publicImageOf(page_.image, pageResolution);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(cals_save_memory(&image, format_, nullptr, &data, &size), CALS_OK);
    // The library owns data, so the bytes are copied before cals_free.
    std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    std::vector<uint8_t> expected = bytes_;
    // Three blanks bring ours to the 15 characters of filters, so the copy replaces the text in
    // place and shifts nothing after it.
    const std::string filters = "doccls: UNCLASS", ours = "doccls: NONE   ";
    const auto at = std::search(expected.begin(), expected.end(), filters.begin(), filters.end());
    // The tile format has no such text to replace, and its bytes must match as they are.
    if (format_ != CALS_FORMAT_G4TILE) {
        ASSERT_NE(at, expected.end());
        std::copy(ours.begin(), ours.end(), at);
    }
    EXPECT_TRUE(saved == expected)
        << "saved " << saved.size() << " bytes, fltSave " << bytes_.size();
}

TEST_P(CorpusPage, LocatedPiecesDecodeToThePage) {
    cals_layout layout{};
    ASSERT_EQ(cals_locate_memory(bytes_.data(), bytes_.size(), &layout), CALS_OK);
    EXPECT_EQ(layout.tiled, format_ == CALS_FORMAT_TYPE1 ? 0 : 1);
    EXPECT_EQ(layout.info.format, format_);
    if (layout.tiled) {
        EXPECT_EQ(layout.piece_count, static_cast<size_t>(layout.tiles_across) *
                                          static_cast<size_t>(layout.tiles_down));
    } else {
        EXPECT_EQ(layout.piece_count, 1u);
    }
    // decodePieces adds these offsets to bytes_.data() without a check of its own, so a piece that
    // reaches past the end has to stop the test here.
    for (size_t i = 0; i < layout.piece_count; ++i)
        ASSERT_LE(layout.pieces[i].offset + layout.pieces[i].length, bytes_.size());
    oracle::Image decoded;
    EXPECT_EQ(decodePieces(layout, decoded), "");
    EXPECT_EQ(compareRows(rowsOf(page_.image), pageColumns(rowsOf(decoded))), "");

    cals_layout fromFile{};
    ASSERT_EQ(cals_locate_file(path_.c_str(), &fromFile), CALS_OK);
    ASSERT_EQ(fromFile.piece_count, layout.piece_count);
    // The equal counts asserted above keep this comparison within both arrays.
    EXPECT_EQ(std::memcmp(fromFile.pieces, layout.pieces, layout.piece_count * sizeof(cals_piece)),
              0);
    EXPECT_EQ(fromFile.record_count, layout.record_count);
    cals_layout_free(&fromFile);
    cals_layout_free(&layout);
}

// GoogleTest takes only letters, digits and underscores in a case name, so a page a-b in format 1
// becomes a_b_1. The format number keeps the cases of one page apart.
std::string caseName(const testing::TestParamInfo<CorpusPage::ParamType>& info) {
    std::string name = std::get<0>(info.param);
    for (char& c : name)
        if (c == '-') c = '_';
    return name + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryPageAndFormat, CorpusPage,
                         testing::Combine(testing::ValuesIn(corpus::pageNames),
                                          testing::ValuesIn(formats)),
                         caseName);

}  // namespace
