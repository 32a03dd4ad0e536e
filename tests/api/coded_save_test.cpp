// Saves of given Group 4 code: the same file as the normal save of the same pixels, damaged
// code refused with the codec's result and nothing written, and the arguments checked.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "tests/api/api_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

// Saves a page from its pixels, takes the resulting file apart into header fields and coded
// pieces, and hands those to the coded save, which must produce the same bytes or a stated
// refusal. savedPixels() makes the reference file, CodedFile locates its pieces and keeps them
// usable as input, and taken() copies each library-allocated result into a vector and frees it.
// CodedFile owns the file's bytes and the layout, while the image it offers merely points into
// them, so it has to outlive each save that uses that image.
std::vector<uint8_t> taken(int result, void* data, size_t size) {
    EXPECT_EQ(result, CALS_OK);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return bytes;
}

std::vector<uint8_t> savedPixels(const cals_image& image, int32_t format) {
    void* data = nullptr;
    size_t size = 0;
    int result = cals_save_memory(&image, format, nullptr, &data, &size);
    return taken(result, data, size);
}

// A saved file's header fields and coded pieces, as a coded save takes them.
class CodedFile {
  public:
    // The bytes are copied first because the pieces become pointers into file_, not into the
    // caller's vector, which may be a temporary.
    explicit CodedFile(const std::vector<uint8_t>& file) : file_(file) {
        EXPECT_EQ(cals_locate_memory(file_.data(), file_.size(), &layout_), CALS_OK);
        for (size_t i = 0; i < layout_.piece_count; ++i) {
            const cals_piece& piece = layout_.pieces[i];
            pieces_.push_back(
                cals_coded_piece{file_.data() + piece.offset, piece.length, piece.uncompressed});
        }
        image_.width = layout_.info.width;
        image_.height = layout_.info.height;
        image_.x_dpi = layout_.info.x_dpi;
        image_.y_dpi = layout_.info.y_dpi;
        image_.view_perspective = layout_.info.view_perspective;
        // Borrowed from the layout, which is why it is freed in the destructor and not as soon as
        // the pieces are copied.
        image_.records = layout_.records;
        image_.record_count = layout_.record_count;
        // Taken after the loop, since push_back may move the elements while the vector grows.
        image_.pieces = pieces_.data();
        image_.piece_count = pieces_.size();
    }
    ~CodedFile() { cals_layout_free(&layout_); }
    // A copy would free the same layout twice, and its image_ would still point into the first
    // object's vectors.
    CodedFile(const CodedFile&) = delete;
    CodedFile& operator=(const CodedFile&) = delete;

    cals_coded_image& image() { return image_; }
    std::vector<cals_coded_piece>& pieces() { return pieces_; }
    std::vector<uint8_t>& bytes() { return file_; }
    // The longest coded piece, garbled in its middle.
    void damage() {
        // Starts with the first piece and moves on only for a longer one, so a tie keeps the
        // earlier. The file must have at least one piece, and the longest must have 47 bytes or
        // more for the 24 changed ones to stay inside it: 47 / 2 + 24 = 47.
        size_t longest = 0;
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (pieces_[i].length > pieces_[longest].length) longest = i;
        }
        const cals_piece& piece = layout_.pieces[longest];
        // Changes file_ in place without resizing it, so pieces_ and image_ carry the damage with
        // no further step.
        std::memset(file_.data() + piece.offset + piece.length / 2, 0xFF, 24);
    }

    std::vector<uint8_t> save(int32_t format) {
        void* data = nullptr;
        size_t size = 0;
        int result = cals_save_coded_memory(&image_, format, nullptr, &data, &size);
        return taken(result, data, size);
    }

  private:
    std::vector<uint8_t> file_;
    cals_layout layout_{};
    std::vector<cals_coded_piece> pieces_;
    cals_coded_image image_{};
};

const int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_G4TILE, CALS_FORMAT_TYPE2};

TEST(CodedSave, WritesTheFileThatTheSaveOfThePixelsWrites) {
    for (const char* name : {"refcard-1", "dither", "tasn1-01"}) {
        const oracle::Page page = corpus::readPage(name);
        cals_image image = api_tests::publicImageOf(page.image, 300);
        // A view other than the default and a record of text show that header fields pass through
        // the coded save too, not just the code.
        image.view_perspective = 3;
        char keyword[] = "doccls", value[] = "CONFIDENTIAL";
        cals_record record{keyword, value};
        image.records = &record;
        image.record_count = 1;
        for (int32_t format : formats) {
            SCOPED_TRACE(std::string(name) + " as " + std::to_string(format));
            const std::vector<uint8_t> saved = savedPixels(image, format);
            CodedFile coded(saved);
            // Equality of whole files also needs the normal save to be repeatable: the same pixels
            // and options must give the same bytes.
            EXPECT_EQ(coded.save(format), saved);
        }
    }
}

TEST(CodedSave, MovesTilesAsTheOtherTiledFormatStoresThem) {
    const oracle::Page page = corpus::readPage("dither");
    const cals_image image = api_tests::publicImageOf(page.image, 300);
    CodedFile tileFile(savedPixels(image, CALS_FORMAT_G4TILE));
    bool anyUncompressed = false;
    // Makes sure that the page still exercises the stored-tile case; without such a tile the
    // comparisons below would pass without testing it.
    for (const cals_coded_piece& piece : tileFile.pieces()) anyUncompressed |= piece.uncompressed;
    ASSERT_TRUE(anyUncompressed) << "the page no longer gives a tile stored uncompressed";
    // Compared with a direct save to the target format, so the stored tile has to end up just as
    // the encoder would have written it there.
    EXPECT_EQ(tileFile.save(CALS_FORMAT_TYPE2), savedPixels(image, CALS_FORMAT_TYPE2));
    // The other way, code too long for the tile file's table is stored as rows, as a save
    // of the pixels stores it.
    CodedFile type2(savedPixels(image, CALS_FORMAT_TYPE2));
    // bytes() is still the file that the pixel save made, as saving from a CodedFile does not
    // alter it.
    EXPECT_EQ(type2.save(CALS_FORMAT_G4TILE), tileFile.bytes());
}

TEST(CodedSave, MovesTilesBetweenTheTiledFormatsWithThePixelsKept) {
    const oracle::Page page = corpus::readPage("tasn1-01");
    const cals_image image = api_tests::publicImageOf(page.image, 300);
    for (int32_t from : {CALS_FORMAT_G4TILE, CALS_FORMAT_TYPE2}) {
        const int32_t to = from == CALS_FORMAT_G4TILE ? CALS_FORMAT_TYPE2 : CALS_FORMAT_G4TILE;
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        CodedFile coded(savedPixels(image, from));
        const std::vector<uint8_t> moved = coded.save(to);
        cals_image loaded{};
        // Here the pixels are compared instead of the files, because the two formats may record
        // different widths for the same page.
        ASSERT_EQ(cals_load_memory(moved.data(), moved.size(), nullptr, &loaded), CALS_OK);
        // The tile file records its width in whole bytes: the columns beyond the page are white.
        api_tests::Rows rows = api_tests::rowsOf(loaded);
        ASSERT_GE(rows.width, page.image.width);
        // Narrows the view to the page's own columns. A page 2550 pixels wide, for instance, fills
        // 319 bytes and would be recorded as 2552; the two extra columns are left out.
        rows.width = page.image.width;
        EXPECT_EQ(api_tests::compareRows(api_tests::rowsOf(page.image), rows), "");
        // rows points into the loaded image, so this has to come after the comparison.
        cals_image_free(&loaded);
    }
}

TEST(CodedSave, RefusesDamagedCodeAndLeavesNoOutput) {
    const oracle::Page page = corpus::readPage("refcard-1");
    const cals_image image = api_tests::publicImageOf(page.image, 300);
    for (int32_t format : formats) {
        SCOPED_TRACE(format);
        CodedFile coded(savedPixels(image, format));
        coded.damage();
        TempFolder folder;
        const std::string old = folder.path("old.cal"), fresh = folder.path("new.cal");
        // Two targets are needed: one that exists and must keep its content, and one that does not
        // exist and must not appear.
        writeWholeFile(old, {'o', 'l', 'd'});
        int result = cals_save_coded_file(old.c_str(), &coded.image(), format, nullptr);
        // A range of codec results is accepted, because which error comes up depends on where the
        // decoder loses its place in the changed bytes. Results are negative, so the first code
        // named is the upper end.
        EXPECT_TRUE(result <= CALS_E_INVALID_CODE && result >= CALS_E_UNCOMPRESSED_MODE) << result;
        EXPECT_EQ(readWholeFile(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // The same input must fail in the same way, whether or not the target exists.
        EXPECT_EQ(cals_save_coded_file(fresh.c_str(), &coded.image(), format, nullptr), result);
        EXPECT_FALSE(std::ifstream(fresh).good());

        // Taken on trust, the damaged code is written as it stands.
        coded.image().no_verify = 1;
        EXPECT_EQ(cals_save_coded_file(fresh.c_str(), &coded.image(), format, nullptr), CALS_OK);
        CodedFile written(readWholeFile(fresh));
        // Asserted, as is each length below, since the loop indexes both lists and memcmp reads
        // a.length bytes from both pieces.
        ASSERT_EQ(written.pieces().size(), coded.pieces().size());
        for (size_t i = 0; i < written.pieces().size(); ++i) {
            const cals_coded_piece& a = written.pieces()[i];
            const cals_coded_piece& b = coded.pieces()[i];
            ASSERT_EQ(a.length, b.length);
            EXPECT_EQ(std::memcmp(a.data, b.data, a.length), 0) << "piece " << i;
        }
    }
}

// Nothing is saved that the library's own load refuses: 99999 x 99999 white tiles hold no
// byte of code, yet make 10^10 pixels, more than a load takes.
TEST(CodedSave, RefusesAnImageThatALoadRefuses) {
    constexpr int32_t side = 99999;
    // Rounds up to whole tiles: (99999 + 511) / 512 = 196, which makes 196 * 196 = 38416 tiles.
    const size_t across = (side + 511) / 512;
    std::vector<cals_coded_piece> white(across * across, cals_coded_piece{nullptr, 0, 0});
    cals_coded_image coded{};
    coded.width = coded.height = side;
    coded.x_dpi = coded.y_dpi = 200;
    coded.pieces = white.data();
    coded.piece_count = white.size();
    // Type 2 has to come first: the Type 1 pass replaces the tile list with a single stream and
    // nothing puts the list back.
    for (int32_t format : {CALS_FORMAT_TYPE2, CALS_FORMAT_TYPE1}) {
        SCOPED_TRACE(format);
        // Lives for one pass only, and coded.pieces points at it during the last one.
        cals_coded_piece stream{nullptr, 0, 0};
        if (format == CALS_FORMAT_TYPE1) {
            coded.pieces = &stream;
            coded.piece_count = 1;
        }
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(cals_save_coded_memory(&coded, format, nullptr, &data, &size),
                  CALS_E_IMAGE_TOO_LARGE);
        EXPECT_EQ(data, nullptr);
        TempFolder folder;
        const std::string path = folder.path("big.ct2");
        EXPECT_EQ(cals_save_coded_file(path.c_str(), &coded, format, nullptr),
                  CALS_E_IMAGE_TOO_LARGE);
        EXPECT_FALSE(std::ifstream(path).good());
    }
}

TEST(CodedSave, RefusesBadArguments) {
    const oracle::Page page = corpus::readPage("tasn1-01");
    const cals_image image = api_tests::publicImageOf(page.image, 300);
    CodedFile stream(savedPixels(image, CALS_FORMAT_TYPE1));
    CodedFile tiles(savedPixels(image, CALS_FORMAT_TYPE2));
    void* data = nullptr;
    size_t size = 0;
    // Takes the image by value, so a case can alter its copy freely, and checks after each refusal
    // that no output was handed out.
    auto saveAs = [&](cals_coded_image coded, int32_t format) {
        int result = cals_save_coded_memory(&coded, format, nullptr, &data, &size);
        EXPECT_EQ(data, nullptr);
        return result;
    };
    EXPECT_EQ(cals_save_coded_memory(nullptr, CALS_FORMAT_TYPE1, nullptr, &data, &size),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_save_coded_memory(&stream.image(), CALS_FORMAT_TYPE1, nullptr, nullptr, &size),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_save_coded_file(nullptr, &stream.image(), CALS_FORMAT_TYPE1, nullptr),
              CALS_E_NO_FILE_NAME);
    EXPECT_EQ(saveAs(stream.image(), 51), CALS_E_UNKNOWN_FORMAT);
    // One stream is no tiles, and tiles are no stream.
    EXPECT_EQ(saveAs(stream.image(), CALS_FORMAT_TYPE2), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(saveAs(tiles.image(), CALS_FORMAT_TYPE1), CALS_E_INVALID_ARGUMENT);

    // Each case starts again from the valid image and breaks one field, so an earlier change
    // cannot be the cause of a later refusal. The copy is shallow and still uses the pieces that
    // stream owns.
    cals_coded_image coded = stream.image();
    coded.y_dpi = coded.x_dpi + 1;
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_TYPE1), CALS_E_NOT_SUPPORTED);
    coded = stream.image();
    coded.width = 0;
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_TYPE1), CALS_E_INVALID_ARGUMENT);
    coded = stream.image();
    coded.view_perspective = 9;
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_TYPE1), CALS_E_INVALID_ARGUMENT);

    // An uncompressed piece must be a whole tile, and only tiles are stored so.
    cals_coded_piece piece = stream.pieces().front();
    piece.uncompressed = 1;
    coded = stream.image();
    coded.pieces = &piece;
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_TYPE1), CALS_E_INVALID_ARGUMENT);
    std::vector<cals_coded_piece> pieces = tiles.pieces();
    // The tile's length is still that of its code, while a stored tile takes 64 * 512 = 32768
    // bytes.
    pieces.front().uncompressed = 1;
    coded = tiles.image();
    coded.pieces = pieces.data();
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_G4TILE), CALS_E_INVALID_ARGUMENT);
    pieces = tiles.pieces();
    // Null data with a length above 0 is the error; with length 0 it would be a white tile. The
    // page's first tile must therefore hold some code.
    pieces.front().data = nullptr;
    // Set again after the assignment to pieces, which may have moved its storage.
    coded.pieces = pieces.data();
    EXPECT_EQ(saveAs(coded, CALS_FORMAT_TYPE2), CALS_E_INVALID_ARGUMENT);
}

}  // namespace
