/*
 * Turns a page's pieces into rows and rows into pieces, with g4 for the code and forEachIndex for
 * the work on tiles. `coding` says which of `pieces` and `pixels` counts, so it changes only once
 * the new form is complete, and a failed decode leaves the coded pieces in place. Tile `index`
 * stands at column `index % across` and row `index / across`, in decoding and coding alike. Tiles
 * are decoded and coded at their full 512 x 512 even at the page's edges, so placing and cutting
 * them has to trim them to the page.
 */
#include "export/page_coding.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/g4codec.h"
#include "codec/stream_end.h"
#include "export/parallel_for.h"
#include "include/calsfilter/calsfilter.h"

namespace cals::exports {

namespace {

// Rounds a row up to whole groups of 4 bytes: a width of 33 gives (33 + 31) / 32 * 4 = 8 bytes,
// while rowBytes is 5. Code that walks the rows must therefore step by `stride`, not by rowBytes.
std::size_t paddedStride(int32_t width) {
    return ((static_cast<std::size_t>(width) + 31) / 32) * 4;
}

// The cases follow those of decodeTile, so that both judge an empty or an uncompressed piece
// alike. The empty test has to come first: an uncompressed piece of 0 bytes would otherwise count
// as cut off.
int checkTile(const CodedPiece& piece) {
    if (piece.size == 0) return CALS_OK;  // an all-white tile
    if (piece.uncompressed) {
        return piece.size >= uncompressedTileBytes ? CALS_OK : CALS_E_DATA_ENDED_EARLY;
    }
    return g4::check(piece.data, piece.size, tileSize, tileSize);
}

// 512 rows of 64 bytes for one tile piece.
int decodeTile(const CodedPiece& piece, uint8_t* tile) {
    if (piece.size == 0) {
        std::memset(tile, 0, uncompressedTileBytes);
        return CALS_OK;
    }
    if (piece.uncompressed) {
        if (piece.size < uncompressedTileBytes) return CALS_E_DATA_ENDED_EARLY;
        // A piece may be longer than the 64 * 512 = 32768 bytes of a tile; the surplus is ignored.
        std::memcpy(tile, piece.data, uncompressedTileBytes);
        return CALS_OK;
    }
    return g4::decode(piece.data, piece.size, tileSize, tileSize, tile, tileRowBytes);
}

// Copies the part of a 512 x 512 tile that lies inside the page; pixels past the right edge
// within the last byte are cleared.
void placeTile(const uint8_t* tile, int32_t across, int32_t down, Page& page) {
    const int32_t top = down * tileSize;
    // The lowest tiles are cut to the page: at a height of 1000, `down` = 1 gives top = 512 and
    // min(512, 488) = 488 rows.
    const int32_t rows = std::min(tileSize, page.height - top);
    const std::size_t left = static_cast<std::size_t>(across) * tileRowBytes;
    // The same at the right: a width of 1000 has 125 bytes a row, so the tile at `across` = 1
    // gives min(64, 125 - 64) = 61 bytes. More would run into the stride's padding or the next
    // row.
    const std::size_t bytes = std::min(tileRowBytes, page.rowBytes() - left);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = page.pixels.data() + static_cast<std::size_t>(top + y) * page.stride;
        std::memcpy(row + left, tile + static_cast<std::size_t>(y) * tileRowBytes, bytes);
    }
}

// Whitens the unused low bits in the last byte of each row, which a tile may have filled. At a
// width of 1001 a row has 126 bytes, spare is 1008 - 1001 = 7, and 0xFF << 7 cut to 8 bits is
// 0x80, so only the leftmost pixel of that byte is kept.
void clearPastRightEdge(Page& page) {
    const int spare = static_cast<int>(page.rowBytes() * 8 - static_cast<std::size_t>(page.width));
    if (spare == 0) return;
    const auto mask = static_cast<uint8_t>(0xFF << spare);
    for (int32_t y = 0; y < page.height; ++y) {
        page.pixels[static_cast<std::size_t>(y) * page.stride + page.rowBytes() - 1] &= mask;
    }
}

// The page is its decoded pixels from now on; its code is let go.
void keepPixelsOnly(Page& page) {
    page.coding = PageCoding::pixels;
    page.pieces.clear();
    page.codedBytesOwner.reset();
}

// The fill with 0 is white, and decodeWhatDecodes relies on it for the tiles it leaves out. Sizes
// of zero or less are refused before the stride is worked out from them.
int allocatePixels(Page& page) {
    if (page.width <= 0 || page.height <= 0) return CALS_E_BAD_ARGUMENTS;
    page.stride = paddedStride(page.width);
    try {
        page.pixels.assign(page.stride * static_cast<std::size_t>(page.height), 0);
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    }
    return CALS_OK;
}

// Each index has its own tile buffer and writes its own rectangle of `page.pixels`. Tiles are 64
// whole bytes wide, so neighbours never share a byte and the calls need no lock.
int decodeTiles(Page& page, int threads) {
    const int32_t across = page.tilesAcross();
    return forEachIndex(page.pieces.size(), threads, [&](std::size_t index) -> int {
        std::vector<uint8_t> tile(uncompressedTileBytes);
        int result = decodeTile(page.pieces[index], tile.data());
        if (result != CALS_OK) return result;
        placeTile(tile.data(), static_cast<int32_t>(index) % across,
                  static_cast<int32_t>(index) / across, page);
        return CALS_OK;
    });
}

// Guards the uses of front() and the tile arithmetic in the functions below. A 1000 x 600 page has
// 2 x 2 tiles and so needs exactly 4 pieces, empty ones included.
bool hasExpectedPieces(const Page& page) {
    if (page.coding == PageCoding::stream) return page.pieces.size() == 1;
    return page.pieces.size() == static_cast<std::size_t>(page.tilesAcross()) *
                                     static_cast<std::size_t>(page.tilesDown());
}

// One tile's pixels out of the page, white past its edges.
void cutTile(const Page& page, int32_t across, int32_t down, uint8_t* tile) {
    std::memset(tile, 0, uncompressedTileBytes);
    const int32_t top = down * tileSize;
    const int32_t rows = std::min(tileSize, page.height - top);
    const std::size_t left = static_cast<std::size_t>(across) * tileRowBytes;
    const std::size_t bytes = std::min(tileRowBytes, page.rowBytes() - left);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = page.pixels.data() + static_cast<std::size_t>(top + y) * page.stride;
        std::memcpy(tile + static_cast<std::size_t>(y) * tileRowBytes, row + left, bytes);
    }
    // Columns past the page's right edge inside its last byte stay white in the tile.
    const int32_t columns = page.width - across * tileSize;
    // Only a tile at the right edge can have fewer than 512 columns. At a width of 1001 and
    // `across` = 1, columns is 489 and 489 % 8 = 1, so the mask is 0x80 and one pixel of the last
    // copied byte stays.
    if (columns < tileSize && columns % 8 != 0) {
        const auto mask = static_cast<uint8_t>(0xFF << (8 - columns % 8));
        for (int32_t y = 0; y < rows; ++y) tile[y * tileRowBytes + bytes - 1] &= mask;
    }
}

}  // namespace

// The pieces are bare pointers into the owner's vectors, so those must not change once the pieces
// are made. The former owner is let go at the end, after which pointers kept from the old pieces
// may dangle. Setting `coding` is left to the caller.
void adoptCodedPieces(Page& page, std::vector<std::vector<uint8_t>> pieces) {
    auto owner = std::make_shared<std::vector<std::vector<uint8_t>>>(std::move(pieces));
    page.pieces.clear();
    for (const std::vector<uint8_t>& piece : *owner) {
        page.pieces.push_back(CodedPiece{piece.data(), piece.size(), false});
    }
    page.codedBytesOwner = owner;
}

// The page is not changed, so after a failure the caller can still salvage the same code.
int checkCodedPage(const Page& page, int threads) {
    if (page.coding == PageCoding::pixels) return CALS_OK;
    if (!hasExpectedPieces(page)) return CALS_E_BAD_ARGUMENTS;
    if (page.coding == PageCoding::stream) {
        const CodedPiece& piece = page.pieces.front();
        return g4::check(piece.data, piece.size, page.width, page.height);
    }
    return forEachIndex(page.pieces.size(), threads,
                        [&](std::size_t index) -> int { return checkTile(page.pieces[index]); });
}

// Only a single stream can be cut; tiles and pixels get the plain check and a `leftOut` of 0. The
// check must come first, because streamEnd works from the progress it fills in.
int checkCodedPageToItsEnd(Page& page, int threads, std::size_t& leftOut) {
    leftOut = 0;
    if (page.coding != PageCoding::stream || !hasExpectedPieces(page))
        return checkCodedPage(page, threads);
    CodedPiece& piece = page.pieces.front();
    g4::DecodeProgress progress;
    const int result = g4::check(piece.data, piece.size, page.width, page.height, &progress);
    if (result != CALS_OK) return result;
    const std::size_t end = g4::streamEnd(piece.data, piece.size, progress).bytes;
    // One byte other than zero makes the whole tail count: with 100 bytes and an end at 90,
    // leftOut is 10 even if nine of them are zero. A tail of zeros alone stays in the piece and
    // leaves leftOut at 0.
    for (std::size_t at = end; at < piece.size; ++at) {
        if (piece.data[at] != 0) leftOut = piece.size - end;
    }
    if (leftOut > 0) piece.size = end;
    return CALS_OK;
}

// When decoding fails, only the pixels are emptied; coding and pieces stand, so the page can still
// go to decodeWhatDecodes.
int decodePage(Page& page, int threads) {
    if (page.coding == PageCoding::pixels) return CALS_OK;
    if (!hasExpectedPieces(page)) return CALS_E_BAD_ARGUMENTS;
    int result = allocatePixels(page);
    if (result != CALS_OK) return result;
    if (page.coding == PageCoding::stream) {
        const CodedPiece& piece = page.pieces.front();
        result = g4::decode(piece.data, piece.size, page.width, page.height, page.pixels.data(),
                            page.stride);
    } else {
        result = decodeTiles(page, threads);
        if (result == CALS_OK) clearPastRightEdge(page);
    }
    if (result != CALS_OK) {
        page.pixels.clear();
        return result;
    }
    keepPixelsOnly(page);
    return CALS_OK;
}

// Damage is no failure here: the codec's result is passed over and its progress tells what counts.
// Only the output that fits the coding is written, and since the page holds pixels afterwards, a
// caller must note the coding before the call.
int decodeWhatDecodes(Page& page, int threads, std::vector<bool>& tileKept, int32_t& rowsKept) {
    if (page.coding == PageCoding::pixels) return CALS_OK;
    if (!hasExpectedPieces(page)) return CALS_E_BAD_ARGUMENTS;
    int result = allocatePixels(page);
    if (result != CALS_OK) return result;
    if (page.coding == PageCoding::stream) {
        const CodedPiece& piece = page.pieces.front();
        g4::DecodeProgress progress;
        g4::decode(piece.data, piece.size, page.width, page.height, page.pixels.data(), page.stride,
                   &progress);
        // The clamp keeps the start of the white fill inside the buffer.
        rowsKept = std::clamp(progress.rows, 0, page.height);
        // The row the damage stands in may be partly written: it is white with the rest.
        const std::size_t keptBytes = page.stride * static_cast<std::size_t>(rowsKept);
        std::fill(page.pixels.begin() + static_cast<std::ptrdiff_t>(keptBytes), page.pixels.end(),
                  uint8_t{0});
    } else {
        const int32_t across = page.tilesAcross();
        // One char per tile, not vector<bool>, whose packed bits would let calls for neighbouring
        // tiles write to the same byte.
        std::vector<char> kept(page.pieces.size(), 0);
        forEachIndex(page.pieces.size(), threads, [&](std::size_t index) -> int {
            std::vector<uint8_t> tile(uncompressedTileBytes);
            // A lost tile is told by its 0 in `kept` and not by a result; its place keeps the
            // white from allocatePixels.
            if (decodeTile(page.pieces[index], tile.data()) != CALS_OK) return CALS_OK;
            placeTile(tile.data(), static_cast<int32_t>(index) % across,
                      static_cast<int32_t>(index) / across, page);
            kept[index] = 1;
            return CALS_OK;
        });
        clearPastRightEdge(page);
        tileKept.assign(kept.begin(), kept.end());
    }
    keepPixelsOnly(page);
    return CALS_OK;
}

// Goes through the tiles in order and names only the first that fails, so later damage is not
// mentioned.
std::string whereDamaged(const Page& page) {
    if (page.coding == PageCoding::pixels || !hasExpectedPieces(page)) return "";
    if (page.coding == PageCoding::stream) {
        const CodedPiece& piece = page.pieces.front();
        g4::DecodeProgress progress;
        if (g4::check(piece.data, piece.size, page.width, page.height, &progress) == g4::statusOk)
            return "";
        return "the data breaks at row " + std::to_string(progress.rows + 1) + " of " +
               std::to_string(page.height);
    }
    const int32_t across = page.tilesAcross();
    for (std::size_t index = 0; index < page.pieces.size(); ++index) {
        if (checkTile(page.pieces[index]) == CALS_OK) continue;
        // Index 6 with 6 tiles across gives 6 / 6 * 512 = 512 for top and 6 % 6 * 512 = 0 for
        // left, which read as rows from 513 and columns from 1.
        const int32_t top = static_cast<int32_t>(index) / across * tileSize;
        const int32_t left = static_cast<int32_t>(index) % across * tileSize;
        return "the data breaks in tile " + std::to_string(index + 1) + " of " +
               std::to_string(page.pieces.size()) + " (rows " + std::to_string(top + 1) + " to " +
               std::to_string(std::min(top + tileSize, page.height)) + ", columns " +
               std::to_string(left + 1) + " to " +
               std::to_string(std::min(left + tileSize, page.width)) + ")";
    }
    return "";
}

// Tiles go through pixels on the way. If the encoder then fails, the page is left as pixels and
// its former code is gone.
int codeAsStream(Page& page) {
    if (page.coding == PageCoding::stream) return CALS_OK;
    int result = decodePage(page, 0);
    if (result != CALS_OK) return result;
    std::vector<std::vector<uint8_t>> stream(1);
    result = g4::encode(page.pixels.data(), page.stride, page.width, page.height, stream[0]);
    if (result != CALS_OK) return result;
    page.coding = PageCoding::stream;
    adoptCodedPieces(page, std::move(stream));
    page.pixels = {};
    return CALS_OK;
}

// Tiles that are all coded return at once, without a count of their pieces. Tiles with an
// uncompressed one among them are taken over piece by piece, with no trip through the page's
// pixels; a stream is decoded first and then cut.
int codeAsTiles(Page& page, int threads) {
    const bool hasUncompressed =
        std::any_of(page.pieces.begin(), page.pieces.end(),
                    [](const CodedPiece& piece) { return piece.uncompressed; });
    if (page.coding == PageCoding::tiles && !hasUncompressed) return CALS_OK;
    if (page.coding == PageCoding::tiles && !hasExpectedPieces(page)) return CALS_E_BAD_ARGUMENTS;
    const bool fromTiles = page.coding == PageCoding::tiles;
    if (!fromTiles) {
        int result = decodePage(page, threads);
        if (result != CALS_OK) return result;
    }
    const int32_t across = page.tilesAcross();
    const std::size_t count =
        static_cast<std::size_t>(across) * static_cast<std::size_t>(page.tilesDown());
    std::vector<std::vector<uint8_t>> coded(count);
    int result = forEachIndex(count, threads, [&](std::size_t index) -> int {
        if (fromTiles) {
            const CodedPiece& piece = page.pieces[index];
            if (!piece.uncompressed) {
                // Coded pieces are copied because adoptCodedPieces gives all pieces one new owner
                // and drops the old one. An empty piece stays empty and so stays a white tile.
                coded[index].assign(piece.data, piece.data + piece.size);
                return CALS_OK;
            }
            // Unverified pieces come as the file held them: a cut one is no whole tile.
            if (piece.size < uncompressedTileBytes) return CALS_E_DATA_ENDED_EARLY;
            return static_cast<int>(
                g4::encode(piece.data, tileRowBytes, tileSize, tileSize, coded[index]));
        }
        std::vector<uint8_t> tile(uncompressedTileBytes);
        cutTile(page, static_cast<int32_t>(index) % across, static_cast<int32_t>(index) / across,
                tile.data());
        return static_cast<int>(
            g4::encode(tile.data(), tileRowBytes, tileSize, tileSize, coded[index]));
    });
    if (result != CALS_OK) return result;
    page.coding = PageCoding::tiles;
    // The old pieces are replaced only here, since the calls above read from them.
    adoptCodedPieces(page, std::move(coded));
    page.pixels = {};
    return CALS_OK;
}

}  // namespace cals::exports
