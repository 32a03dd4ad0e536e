// A host bitmap's rows are padded to four bytes, and a host may leave anything there and in the
// spare bits of a row's last byte. They are no part of the image: saved in each format, every
// stream and every tile, taken from the file by its layout and decoded on its own by libtiff, is
// white past the width, and the file loads back as the image. (The Type 2 loader masks what
// lies past the width as it places the tiles, so a load alone would hide a dirty tile there.)
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/filter/host_images.h"
#include "tests/support/tiff_oracle.h"
#include "tests/support/whole_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host_images::OwnedBitmap;

constexpr int32_t side = 512;
constexpr std::size_t storedTileBytes = side / 8 * side;
constexpr std::size_t type1HeaderBytes = 2048;

uint32_t big32(const Bytes& bytes, std::size_t at) {
    return uint32_t{bytes.at(at)} << 24 | uint32_t{bytes.at(at + 1)} << 16 |
           uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}
uint32_t little16(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | uint32_t{bytes.at(at + 1)} << 8;
}
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t length) {
    if (at + length > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// One coded piece of a saved file: the whole page of Type 1, or one tile, and where it lies
// on the page.
struct Piece {
    Bytes code;
    int32_t width;
    int32_t height;
    int32_t left = 0;
    int32_t top = 0;
    bool stored = false;  // a tile file's uncompressed tile: the code is the pixels
};

int32_t tilesAcross(const Bitmap& image) {
    return (image.width + side - 1) / side;
}
std::size_t tileCount(const Bitmap& image) {
    return static_cast<std::size_t>(tilesAcross(image)) *
           static_cast<std::size_t>((image.height + side - 1) / side);
}
// Tile k, across then down, with its code.
Piece tilePiece(const Bitmap& image, std::size_t k, Bytes code, bool stored = false) {
    const int32_t across = tilesAcross(image);
    const int32_t index = static_cast<int32_t>(k);
    return {std::move(code), side, side, index % across * side, index / across * side, stored};
}

std::vector<Piece> type1Pieces(const Bitmap& image, const Bytes& file) {
    return {
        {slice(file, type1HeaderBytes, file.size() - type1HeaderBytes), image.width, image.height}};
}

// Our Type 2 writer's layout: the tile elements begin 2415 + 3 bytes a tile into the file, each
// with the tag 0x04 and a 4-byte length.
std::vector<Piece> type2Pieces(const Bitmap& image, const Bytes& file) {
    const std::size_t tiles = tileCount(image);
    std::vector<Piece> pieces;
    std::size_t at = 2415 + 3 * tiles;
    for (std::size_t k = 0; k < tiles; ++k) {
        EXPECT_EQ(slice(file, at, 2), (Bytes{0x04, 0x84})) << "tile " << k;
        const uint32_t length = big32(file, at + 2);
        pieces.push_back(tilePiece(image, k, slice(file, at + 6, length)));
        at += 6 + length;
    }
    return pieces;
}

// The tile file's table: from byte 128, one entry a tile, with the stored flag 0x80 in its
// second byte and the tile's length in its last two; the tiles follow one another from the
// offset at byte 8.
std::vector<Piece> tileFilePieces(const Bitmap& image, const Bytes& file) {
    const std::size_t tiles = tileCount(image);
    std::vector<Piece> pieces;
    std::size_t at = big32(file, 8);
    for (std::size_t k = 0; k < tiles; ++k) {
        const std::size_t entry = 128 + 4 * k;
        const uint32_t length = little16(file, entry + 2);
        pieces.push_back(tilePiece(image, k, slice(file, at, length), file.at(entry + 1) == 0x80));
        at += length;
    }
    return pieces;
}

// The pixels of rows that differ from the page where the rows' first pixel lies at (left,
// top): inside the page its pixels, outside white.
int64_t wrongPixels(const Bitmap& page, const uint8_t* pixels, std::size_t stride, int32_t width,
                    int32_t height, int32_t left, int32_t top) {
    int64_t wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t pageX = left + x;
            const int32_t pageY = top + y;
            const bool inside = pageX < page.width && pageY < page.height;
            const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            wrong += black != (inside && host_images::pixelAt(page, pageX, pageY));
        }
    }
    return wrong;
}

// The same for a piece as libtiff decodes it; -1 when libtiff refuses it.
int64_t wrongPixels(const Bitmap& page, const Piece& piece) {
    oracle::Image image(piece.width, piece.height);
    if (piece.stored) {
        if (piece.code.size() != storedTileBytes) return -1;
        image.pixels = piece.code;
    } else if (!oracle::libtiffDecode(piece.code, piece.width, piece.height, image)) {
        return -1;
    }
    return wrongPixels(page, image.pixels.data(), image.stride, image.width, image.height,
                       piece.left, piece.top);
}

TEST(RowPadding, IsWhiteInEveryStreamAndTileOfEveryFormat) {
    // 1001 pixels: 125 bytes and one pixel, then 7 spare bits and 2 bytes of row padding. Every
    // other row ends black, its spare bits alternating, where a coder that read them would
    // find changes of colour beyond the width.
    OwnedBitmap image(1001, 600);
    const int32_t rowBytes = (image->width + 7) / 8;
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = image->pixels + static_cast<std::size_t>(y) * image->stride;
        row[rowBytes - 1] = y % 2 == 0 ? 0x7F : 0x80 | 0x2A;
        for (int32_t i = rowBytes; i < image->stride; ++i) row[i] = 0xFF;
    }
    host_images::TempFolder folder;
    struct Format {
        const char* name;
        int32_t code;
        std::vector<Piece> (*pieces)(const Bitmap&, const Bytes&);
        int32_t loadedWidth;  // the tile file holds its width in whole bytes
    };
    const Format formats[] = {
        {"Type 1", formatCalsType1, type1Pieces, 1001},
        {"Type 2", formatCalsTiled, type2Pieces, 1001},
        {"tile file", formatG4TileFile, tileFilePieces, 1008},
    };
    for (const Format& format : formats) {
        const std::string path = folder.path(std::string(format.name) + ".bin");
        ASSERT_EQ(host_images::save(path, image.get(), format.code), resultSuccess) << format.name;
        const std::vector<Piece> pieces = format.pieces(*image, test_support::readWholeFile(path));
        for (std::size_t k = 0; k < pieces.size(); ++k)
            EXPECT_EQ(wrongPixels(*image, pieces[k]), 0) << format.name << ", piece " << k;
        // libtiff forgives a run past the end of a row; our own loader does not.
        OwnedBitmap loaded;
        ASSERT_EQ(host_images::load(path, loaded), resultSuccess) << format.name;
        ASSERT_EQ(loaded->width, format.loadedWidth);
        ASSERT_EQ(loaded->height, image->height);
        EXPECT_EQ(wrongPixels(*image, loaded->pixels, static_cast<std::size_t>(loaded->stride),
                              loaded->width, loaded->height, 0, 0),
                  0)
            << format.name << ", loaded";
    }
}

}  // namespace
