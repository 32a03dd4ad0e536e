#include "export/tiff_decoded_page.h"

#include <calsfilter/calsfilter.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace cals::exports {

namespace {

// A strip or a tile: where its rows go on the page, and how many of them the page needs.
struct Piece {
    uint32_t index = 0;
    uint32_t left = 0, top = 0;
    uint32_t width = 0;  // of its rows as stored: the page's, or the tile's
    uint32_t rows = 0;   // that fall on the page
    tmsize_t rowSize = 0;
};

class PieceDecoder {
  public:
    PieceDecoder(TIFF* tiff, const TiffMemory& memory, const std::vector<uint8_t>& file)
        : tiff_(tiff), memory_(memory), file_(file) {}
    TIFF* tiff() const { return tiff_; }

    // libtiff's own reading of the piece's rows that fall on the page; false when it fails.
    bool decodeWhole(const Piece& piece, uint8_t* out) {
        const tmsize_t size = piece.rowSize * piece.rows;
        why_.clear();
        // libtiff reads the rows of an uncompressed strip from its offset on, whatever its byte
        // count says: rows that lie past that count are no part of it.
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
        const uint64_t count = TIFFGetStrileByteCount(tiff_, piece.index);
        if (compression == COMPRESSION_NONE && count < static_cast<uint64_t>(size)) {
            why_ = std::string(TIFFIsTiled(tiff_) ? "tile " : "strip ") +
                   std::to_string(piece.index + 1) + " holds " + std::to_string(count) +
                   " bytes of the " + std::to_string(size) + " its uncompressed rows need";
            return false;
        }
        const uint64_t before = memory_.messageCount;
        const tmsize_t got = TIFFIsTiled(tiff_)
                                 ? TIFFReadEncodedTile(tiff_, piece.index, out, size)
                                 : TIFFReadEncodedStrip(tiff_, piece.index, out, size);
        if (got == size) return true;
        why_ = memory_.messageCount != before ? memory_.message : "libtiff cannot decode it";
        return false;
    }
    // Why the last decodeWhole failed, in libtiff's words where it gave any.
    const std::string& why() const { return why_; }

    // How many of the piece's first rows libtiff decodes from the bytes the file holds of it,
    // with no error or warning on the way; `out` then holds them. A piece that ends in the
    // middle of a row says so only when it is asked for that row, so the rows are found by
    // halving.
    uint32_t rowsThatDecode(const Piece& piece, uint8_t* out) {
        const uint64_t offset = TIFFGetStrileOffset(tiff_, piece.index);
        const uint64_t count = TIFFGetStrileByteCount(tiff_, piece.index);
        if (offset >= file_.size() || count == 0) return 0;
        const auto available =
            static_cast<std::size_t>(std::min<uint64_t>(count, file_.size() - offset));
        const uint8_t* start = file_.data() + offset;
        // `good` rows decode; `bad` rows do not (one more than the piece has, to begin with: its
        // bytes in the file may hold every row where libtiff's own read of them failed).
        uint32_t good = 0, bad = piece.rows + 1;
        while (bad - good > 1) {
            const uint32_t rows = good + (bad - good) / 2;
            if (decodesClean(piece, start, available, rows, out)) {
                good = rows;
            } else {
                bad = rows;
            }
        }
        if (good > 0 && !decodesClean(piece, start, available, good, out)) return 0;
        return good;
    }

  private:
    bool decodesClean(const Piece& piece, const uint8_t* start, std::size_t available,
                      uint32_t rows, uint8_t* out) {
        // libtiff reverses the bits of a file of fill order 2 in the buffer it is given.
        coded_.assign(start, start + available);
        const uint64_t before = memory_.messageCount;
        const int decoded =
            TIFFReadFromUserBuffer(tiff_, piece.index, coded_.data(),
                                   static_cast<tmsize_t>(coded_.size()), out, piece.rowSize * rows);
        return decoded == 1 && memory_.messageCount == before;
    }

    TIFF* tiff_;
    const TiffMemory& memory_;
    const std::vector<uint8_t>& file_;
    std::vector<uint8_t> coded_;
    std::string why_;
};

// Rows decoded one after another at `rows` spread to the page's stride, from the last so that
// none is overwritten before it moves; the bytes past each row are zero.
void spreadRows(uint8_t* rows, std::size_t rowBytes, std::size_t stride, uint32_t count) {
    for (uint32_t y = count; y-- > 0;) {
        std::memmove(rows + y * stride, rows + y * rowBytes, rowBytes);
        std::memset(rows + y * stride + rowBytes, 0, stride - rowBytes);
    }
}

// A piece that breaks: the rows before the damage are kept, the others become a white area.
// Returns the rows kept.
uint32_t salvagePiece(PieceDecoder& decoder, const Piece& piece, uint8_t* out,
                      TiffSalvage& salvage) {
    const std::string reason = decoder.why();
    const uint32_t kept = decoder.rowsThatDecode(piece, out);
    if (kept < piece.rows) {
        if (salvage.reason.empty()) salvage.reason = reason;
        salvage.white.push_back(
            WhiteArea{piece.left, piece.top + kept, piece.width, piece.rows - kept});
        ++salvage.broken;
    }
    return kept;
}

int brokenPiece(const PieceDecoder& decoder, std::string& message) {
    message = decoder.why();
    return CALS_E_BAD_FORMAT;
}

int decodeStrips(PieceDecoder& decoder, const TiffFields& fields, Page& page, TiffSalvage& salvage,
                 std::string& message) {
    const tmsize_t rowSize = TIFFScanlineSize(decoder.tiff());
    if (rowSize <= 0 || static_cast<std::size_t>(rowSize) != page.rowBytes())
        return CALS_E_BAD_FORMAT;
    for (uint32_t index = 0; index < TIFFNumberOfStrips(decoder.tiff()); ++index) {
        const uint64_t top = static_cast<uint64_t>(index) * fields.rowsPerStrip;
        if (top >= fields.height) break;
        const Piece piece{
            index,
            0,
            static_cast<uint32_t>(top),
            fields.width,
            static_cast<uint32_t>(std::min<uint64_t>(fields.rowsPerStrip, fields.height - top)),
            rowSize};
        ++salvage.total;
        // Decoded in place, one row after another, then moved to the page's stride.
        uint8_t* out = page.pixels.data() + top * page.stride;
        uint32_t rows = piece.rows;
        if (!decoder.decodeWhole(piece, out)) {
            if (!salvage.on) return brokenPiece(decoder, message);
            rows = salvagePiece(decoder, piece, out, salvage);
            std::memset(out + rows * page.rowBytes(), 0, (piece.rows - rows) * page.rowBytes());
        }
        spreadRows(out, page.rowBytes(), page.stride, piece.rows);
    }
    return CALS_OK;
}

int decodeTiles(PieceDecoder& decoder, const TiffFields& fields, uint64_t maxPixels, Page& page,
                TiffSalvage& salvage, std::string& message) {
    if (fields.tileWidth == 0 || fields.tileLength == 0 || fields.tileWidth % 16 != 0)
        return CALS_E_BAD_FORMAT;
    if (!fitsTileLimit(fields, maxPixels)) return CALS_E_IMAGE_TOO_LARGE;
    const tmsize_t rowSize = TIFFTileRowSize(decoder.tiff());
    if (rowSize <= 0 || static_cast<uint64_t>(rowSize) * 8 < fields.tileWidth)
        return CALS_E_BAD_FORMAT;
    const uint32_t across = (fields.width + fields.tileWidth - 1) / fields.tileWidth;
    const uint32_t down = (fields.height + fields.tileLength - 1) / fields.tileLength;
    if (static_cast<uint64_t>(across) * down > TIFFNumberOfTiles(decoder.tiff()))
        return CALS_E_BAD_FORMAT;
    std::vector<uint8_t> tile(static_cast<std::size_t>(rowSize) * fields.tileLength);
    for (uint32_t index = 0; index < across * down; ++index) {
        const uint32_t left = (index % across) * fields.tileWidth;
        const uint32_t top = (index / across) * fields.tileLength;
        const Piece piece{
            index,  left, top, fields.tileWidth, std::min(fields.tileLength, fields.height - top),
            rowSize};
        ++salvage.total;
        uint32_t rows = piece.rows;
        if (!decoder.decodeWhole(piece, tile.data())) {
            if (!salvage.on) return brokenPiece(decoder, message);
            rows = salvagePiece(decoder, piece, tile.data(), salvage);
        }
        const std::size_t bytes =
            std::min<std::size_t>(static_cast<std::size_t>(rowSize), page.rowBytes() - left / 8);
        for (uint32_t y = 0; y < rows; ++y) {
            std::memcpy(page.pixels.data() + (top + y) * page.stride + left / 8,
                        tile.data() + y * static_cast<std::size_t>(rowSize), bytes);
        }
    }
    return CALS_OK;
}

}  // namespace

int decodeWithLibtiff(TIFF* tiff, const TiffMemory& memory, const std::vector<uint8_t>& file,
                      const TiffFields& fields, uint64_t maxPixels, Page& page,
                      TiffSalvage& salvage, std::string& message) {
    PieceDecoder decoder(tiff, memory, file);
    return fields.tiled ? decodeTiles(decoder, fields, maxPixels, page, salvage, message)
                        : decodeStrips(decoder, fields, page, salvage, message);
}

}  // namespace cals::exports
