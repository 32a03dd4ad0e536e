/*
 * Recovers the pixels that can still be decoded from a damaged file and codes them again as a
 * body. salvageFileData starts from an all-white image, fills in its size, orientation and text
 * records, and then decodes either one stream or a grid of tiles into it. Whatever fails to decode
 * stays white and is reported in the findings. encodeSalvagedBody runs afterwards and needs the
 * same check and input bytes, because it copies coded tiles from the input and not from the image.
 */
#include "check/file_salvage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"
#include "check/oda_body_compose.h"
#include "codec/g4codec.h"
#include "dispatch/formats.h"
#include "host/orientation.h"
#include "host/records.h"
#include "host/result_codes.h"

namespace {

// Eight pixels share a byte, and the rows of a decoded tile follow one another without padding,
// unlike the image's rows, which are padded to the stride.
constexpr std::size_t tileRowBytes = tileSize / 8;

std::string number(int64_t value) {
    return std::to_string(value);
}

// Whole-number division rounds down, so 2 of 3 gives 66% and 100% appears only when everything was
// kept. A whole of zero gives 0% instead of a division by zero.
std::string percent(int64_t part, int64_t whole) {
    return number(whole > 0 ? part * 100 / whole : 0) + "%";
}

// Decodes the single stream straight into the image. There is a first piece because
// salvageFileData has already refused an empty list.
void salvageStream(const uint8_t* data, const FileCheck& check, SalvageOutcome& outcome) {
    SalvagedImage& image = outcome.image;
    const CheckedPiece& piece = check.pieces.front();
    g4::DecodeProgress progress;
    g4::Status status = g4::decode(data + piece.offset, piece.length, image.width, image.height,
                                   image.pixels.data(), image.stride, &progress);
    // The progress count is used only when the decoder stopped early; a clean end means all rows.
    outcome.rowsKept = status == g4::statusOk ? image.height : progress.rows;
    if (status == g4::statusOk) return;
    // The decoder counts bits from the start of the piece, the finding counts bytes from the start
    // of the file: a piece at 2048 that breaks after 20005 bits is reported at 2048 + 2500 = 4548.
    outcome.findings.warning(
        piece.offset + static_cast<int64_t>(progress.bitsRead / 8),
        describeStreamBreak(progress.rows, image.height) + ", near byte " +
            number(piece.offset + static_cast<int64_t>(progress.bitsRead / 8)) + ": kept the " +
            number(progress.rows) + " rows above it (" + percent(progress.rows, image.height) +
            "), the rest is white");
}

// Copies a decoded tile into the image, clipped at its edges.
void placeTile(SalvagedImage& image, std::size_t index, int32_t across, const uint8_t* tile) {
    // Tiles are numbered along each row of tiles, then down. With 3 across, tile 5 has column 5 %
    // 3 = 2 and row 5 / 3 = 1. The value of across must fit the image's width, or the byte count
    // below would be taken from a position outside the row.
    const int32_t left = static_cast<int32_t>(index % static_cast<std::size_t>(across)) * tileSize;
    const int32_t top = static_cast<int32_t>(index / static_cast<std::size_t>(across)) * tileSize;
    const int32_t rows = std::min(tileSize, image.height - top);
    // The copy is clipped to the stride, not to the width, so it can fill padding. A page 600
    // pixels wide has a stride of 76 bytes; a tile starting at pixel 512 copies 76 - 64 = 12
    // bytes, though only 11 hold pixels. clearBeyondWidth removes the rest.
    const std::size_t bytes =
        std::min<std::size_t>(tileRowBytes, image.stride - static_cast<std::size_t>(left / 8));
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = image.pixels.data() + static_cast<std::size_t>(top + y) * image.stride;
        std::memcpy(row + left / 8, tile + static_cast<std::size_t>(y) * tileRowBytes, bytes);
    }
}

// Clears the bits beyond the image's width that whole tile bytes may have brought in.
void clearBeyondWidth(SalvagedImage& image) {
    // For a width of 13, spare is 5 and last is 1: the mask 0xF8 keeps the five leftmost pixels of
    // byte 1, and clearing starts at byte 2.
    const int32_t spare = image.width % 8;
    const std::size_t last = static_cast<std::size_t>(image.width) / 8;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        // With no spare bits, last may equal the stride and row[last] would belong to the next
        // row, or lie past the last one, so the byte is left alone.
        if (spare) row[last] &= static_cast<uint8_t>(0xFF << (8 - spare));
        const std::size_t from = last + (spare ? 1 : 0);
        if (from < image.stride) std::memset(row + from, 0, image.stride - from);
    }
}

// Decodes a tile whose data lies within the `size` bytes; a tile reaching beyond them is lost.
bool decodeTile(const uint8_t* data, std::size_t size, const CheckedPiece& piece, uint8_t* tile) {
    // The caller uses one buffer for all tiles, so the previous tile must be wiped. This also
    // makes a tile without data white, and such a tile counts as decoded.
    std::memset(tile, 0, tileRowBytes * tileSize);
    if (piece.length == 0) return true;
    // A negative offset must be ruled out before the cast, which would turn it into a huge
    // unsigned number.
    if (piece.offset < 0 || static_cast<uint64_t>(piece.offset) + piece.length > size) return false;
    if (piece.uncompressed) {
        // An uncompressed tile has to be complete; bytes beyond one full tile are ignored.
        if (piece.length < tileRowBytes * tileSize) return false;
        std::memcpy(tile, data + piece.offset, tileRowBytes * tileSize);
        return true;
    }
    return g4::decode(data + piece.offset, piece.length, tileSize, tileSize, tile, tileRowBytes) ==
           g4::statusOk;
}

void salvageTiles(const uint8_t* data, std::size_t size, const FileCheck& check,
                  SalvageOutcome& outcome) {
    const int64_t tiles =
        static_cast<int64_t>(countTilesAcross(check.width)) * countTilesDown(check.height);
    // There is one entry for each tile the image size calls for, not for each piece found, so
    // tiles without a piece stay false.
    outcome.tileKept.assign(static_cast<std::size_t>(tiles), false);
    std::vector<uint8_t> tile(tileRowBytes * tileSize);
    int64_t kept = 0;
    // The number of pieces can differ from the number of tiles either way, so both bound the loop
    // and surplus pieces are ignored.
    for (std::size_t index = 0; index < check.pieces.size() && index < outcome.tileKept.size();
         ++index) {
        // A failed decode may have written part of the buffer. Skipping placeTile keeps that out
        // of the image.
        if (!decodeTile(data, size, check.pieces[index], tile.data())) {
            outcome.findings.warning(
                check.pieces[index].offset,
                "tile " + number(static_cast<int64_t>(index)) + " does not decode: it is white");
            continue;
        }
        placeTile(outcome.image, index, check.tilesAcross, tile.data());
        outcome.tileKept[index] = true;
        ++kept;
    }
    // With 9 pieces for 12 tiles this reports tiles 9 to 11.
    if (static_cast<int64_t>(check.pieces.size()) < tiles) {
        outcome.findings.warning(0, "the data of tiles " +
                                        number(static_cast<int64_t>(check.pieces.size())) + " to " +
                                        number(tiles - 1) + " cannot be found: they are white");
    }
    // This has to wait until the last tile is placed, since each tile at the right edge may write
    // into the padding.
    clearBeyondWidth(outcome.image);
    outcome.findings.warning(0, "kept " + number(kept) + " of " + number(tiles) + " tiles (" +
                                    percent(kept, tiles) + ")");
}

// The orientation of a header that the filter refuses, as far as its rorient record can be
// read; upright when it cannot.
ViewPerspective lenientViewPerspective(const LenientCalsHeader& header, Findings& findings) {
    const LenientCalsRecord* record = header.find(keywordRorient);
    LenientNumber rotation, direction;
    // The pair must be one that CALS allows before it is narrowed and turned into a flag bit.
    // Going through that bit uses the same final conversion as an accepted header.
    if (record && readLenientPair(record->value, &rotation, &direction) &&
        isCalsOrientation(rotation.value, direction.value)) {
        const CalsOrientation orientation{static_cast<int32_t>(rotation.value),
                                          static_cast<int32_t>(direction.value)};
        return viewPerspectiveFromFlags(orientationBitForCals(orientation));
    }
    findings.warning(record ? record->offset : 0,
                     "no orientation that can be read: the page is taken as upright (rorient "
                     "000,270)");
    return 0;
}

// The text records of a header that the filter refuses, as its lenient reading finds them.
std::vector<std::pair<std::string, std::string>> lenientRecords(const LenientCalsHeader& header) {
    // Keeps the header's order and any repeated keywords. Records with an unknown keyword are
    // dropped.
    std::vector<std::pair<std::string, std::string>> records;
    for (const LenientCalsRecord& record : header.records) {
        if (record.keyword == keywordUnknown) continue;
        records.emplace_back(calsKeywordText(record.keyword), record.value);
    }
    return records;
}

}  // namespace

SalvageOutcome salvageFileData(const uint8_t* data, std::size_t size, const FileCheck& check) {
    SalvageOutcome outcome;
    // Both sizes must be positive for the stride and the pixel buffer, and at least one piece must
    // exist because salvageStream takes the first without asking.
    if (check.kind == CheckedKind::unknown || check.width <= 0 || check.height <= 0 ||
        check.pieces.empty()) {
        outcome.result = resultBadFormat;
        outcome.findings.error(0, "nothing can be salvaged: no coded data was found");
        return outcome;
    }
    SalvagedImage& image = outcome.image;
    image.width = check.width;
    image.height = check.height;
    // A resolution of zero or less is replaced by 200, which encodeSalvagedBody then passes on for
    // a tiled body.
    image.resolution = check.resolution > 0 ? check.resolution : 200;
    const bool textHeader =
        check.kind == CheckedKind::calsType1 || check.kind == CheckedKind::calsType2;
    // What the filter reads from a header it takes; what can be read from one it refuses.
    const bool headerRefused = textHeader && !check.strict.accepted;
    image.viewPerspective = headerRefused ? lenientViewPerspective(check.header, outcome.findings)
                                          : viewPerspectiveFromFlags(check.strict.orientationBits);
    // Rows are rounded up to whole groups of 32 pixels: a width of 33 gives (33 + 31) / 32 = 2
    // groups, or 8 bytes.
    image.stride = ((static_cast<std::size_t>(check.width) + 31) / 32) * 4;
    // Zero bits are white, so rows and tiles that are never written need no further step.
    image.pixels.assign(image.stride * static_cast<std::size_t>(check.height), 0);
    if (headerRefused) {
        image.records = lenientRecords(check.header);
    } else if (textHeader && size >= static_cast<std::size_t>(calsHeaderSize)) {
        cals::splitTextRecords(reinterpret_cast<const char*>(data), &image.records);
    }
    if (check.kind == CheckedKind::calsType1) {
        salvageStream(data, check, outcome);
    } else {
        salvageTiles(data, size, check, outcome);
    }
    // The result stays 1 even when no row or tile could be kept; the findings tell how much was.
    return outcome;
}

std::vector<uint8_t> encodeSalvagedBody(const SalvageOutcome& salvage, const FileCheck& check,
                                        const uint8_t* data) {
    const SalvagedImage& image = salvage.image;
    std::vector<uint8_t> coded;
    if (check.kind == CheckedKind::calsType1) {
        // The whole image is coded again, including the white rows below the break, so the new
        // stream has the full height.
        g4::encode(image.pixels.data(), image.stride, image.width, image.height, coded);
        return coded;
    }
    std::vector<uint8_t> white(tileRowBytes * tileSize, 0);
    std::vector<uint8_t> whiteTile;
    // A blank tile is coded once and its bytes are reused for each white place in the grid.
    g4::encode(white.data(), tileRowBytes, tileSize, tileSize, whiteTile);
    std::vector<std::vector<uint8_t>> tiles;
    for (std::size_t index = 0; index < salvage.tileKept.size(); ++index) {
        // tileKept can be longer than the list of pieces, but it is true only where a piece was
        // decoded. Testing it first keeps the index within the list.
        if (salvage.tileKept[index] && check.pieces[index].length > 0 &&
            !check.pieces[index].uncompressed) {
            const CheckedPiece& piece = check.pieces[index];
            // The coded bytes are copied without decoding them again; decodeTile has already
            // checked that they lie inside the input.
            tiles.emplace_back(data + piece.offset, data + piece.offset + piece.length);
        } else {
            tiles.push_back(whiteTile);
        }
    }
    return composeOdaBody(image.width, image.height, image.resolution, tiles);
}
