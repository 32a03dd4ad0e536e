/*
 * Works out what kind of raster file a block of memory holds, finds its coded pieces and
 * test-decodes them. checkFileData picks one path by the leading bytes: a Group 4 tile file, an
 * ODA document alone, or a CALS text header with a body. That path fills one shared FileCheck with
 * kind, size and pieces, and only then does decodePieces run, as it depends on all three. Problems
 * are collected as findings instead of stopping the check, so a later repair or salvage can work
 * from a partly filled result. Each piece keeps its own decode status and row count.
 */
#include "check/file_check.h"

#include <cstring>
#include <string>
#include <utility>

#include "cals/cals_header_records.h"
#include "codec/g4codec.h"
#include "g4tile/g4tile_check.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"
#include "oda/oda_body_check.h"
#include "platform/result_messages.h"

namespace {

constexpr uint32_t eofb = 0x001001;  // two EOL codes
constexpr int eofbBits = 24;

std::string number(int64_t value) {
    return std::to_string(value);
}

// Also a header that the filter refuses only for fields that carry nothing for loading: its
// check says so, and a repair can mend it.
bool isG4TileFile(const uint8_t* data, std::size_t size) {
    G4TileHeaderValues header;
    // The parser is given no size, so a file shorter than the header has to be turned away before
    // the call.
    if (size < static_cast<std::size_t>(g4TileHeaderBytes)) return false;
    return parseG4TileHeaderLeniently(data, &header) == resultSuccess;
}

// The 24 bits from bit `at` of the data, zero bits past its end.
uint32_t bitsAt(const uint8_t* data, std::size_t size, std::size_t at) {
    // Bits are counted from the most significant end of each byte. For `at` = 13 the first bit
    // comes from byte 1, shifted right by 7 - 5 = 2, and it ends up as the highest of the 24.
    uint32_t bits = 0;
    for (int i = 0; i < eofbBits; ++i) {
        std::size_t bit = at + static_cast<std::size_t>(i);
        uint32_t value = bit / 8 < size ? (data[bit / 8] >> (7 - bit % 8)) & 1u : 0u;
        bits = (bits << 1) | value;
    }
    return bits;
}

// The platform's sentence, set into a finding: lower case first letter, no full stop.
std::string describeStatus(int32_t status) {
    std::string words = describeResult(status);
    if (!words.empty() && words.back() == '.') words.pop_back();
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words + " (result " + number(status) + ")";
}

// After a whole stream: its EOFB, and what follows it.
void checkStreamEnd(const uint8_t* stream, std::size_t size, int64_t offset,
                    const g4::DecodeProgress& progress, Findings& findings) {
    // Rounds up to the next whole byte, because a stream may stop inside one: 20 bits read give
    // end = 3. With an EOFB behind them it is 44 bits, so end = 6.
    std::size_t end = (progress.bitsRead + 7) / 8;
    if (progress.bitsRead + eofbBits <= size * 8 &&
        bitsAt(stream, size, progress.bitsRead) == eofb) {
        end = (progress.bitsRead + eofbBits + 7) / 8;
    } else {
        findings.warning(offset + static_cast<int64_t>(end),
                         "the Group 4 stream ends without EOFB");
    }
    // Zero bytes behind the stream pass as padding without a finding. Once a non-zero byte turns
    // up, the warning counts everything from `end`, the leading zeros included.
    std::size_t zeros = end;
    while (zeros < size && stream[zeros] == 0) ++zeros;
    if (zeros < size) {
        findings.warning(offset + static_cast<int64_t>(end),
                         number(static_cast<int64_t>(size - end)) +
                             " bytes follow the end of the Group 4 stream");
    }
}

// The stream is decoded one row at a time: a check needs no memory for the page.
void decodeStream(const uint8_t* data, FileCheck& check) {
    CheckedPiece& piece = check.pieces.front();
    g4::DecodeProgress progress;
    const uint8_t* stream = data + piece.offset;
    // The status and row count are stored in the piece before the result is looked at, since
    // repair decides from the status whether the data can be copied.
    piece.status = g4::check(stream, piece.length, check.width, check.height, &progress);
    piece.rowsDecoded = progress.rows;
    if (piece.status == g4::statusOk) {
        checkStreamEnd(stream, piece.length, piece.offset, progress, check.findings);
        return;
    }
    // bitsRead / 8 turns the decoder's position into a byte offset within the stream; adding the
    // piece's offset makes it a position in the file.
    check.findings.error(piece.offset + static_cast<int64_t>(progress.bitsRead / 8),
                         "the Group 4 stream breaks in row " + number(progress.rows) + " of " +
                             number(check.height) + ": " + describeStatus(piece.status));
}

void decodeTiles(FileCheck& check, const uint8_t* data) {
    // One bit per pixel: 512 x 512 / 8 = 32768 bytes. The buffer is reused for each tile and its
    // contents are not looked at; only the status of the decode matters here.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(tileSize) * tileSize / 8);
    for (std::size_t index = 0; index < check.pieces.size(); ++index) {
        CheckedPiece& piece = check.pieces[index];
        piece.rowsDecoded = tileSize;
        // An empty or uncompressed tile has no Group 4 data to test. It counts as fully decoded:
        // rowsDecoded is already the tile height, and status keeps its initial 1, which
        // dataDecodes in the repair takes as success.
        if (piece.length == 0 || piece.uncompressed) continue;
        g4::DecodeProgress progress;
        piece.status = g4::decode(data + piece.offset, piece.length, tileSize, tileSize,
                                  pixels.data(), tileSize / 8, &progress);
        piece.rowsDecoded = progress.rows;
        if (piece.status == g4::statusOk) continue;
        // Tiles are stored across, then down, so the index splits by division: with 3 tiles
        // across, index 7 is column 1, row 2.
        const int64_t across = check.tilesAcross;
        check.findings.error(piece.offset,
                             "tile " + number(static_cast<int64_t>(index)) + " (column " +
                                 number(static_cast<int64_t>(index) % across) + ", row " +
                                 number(static_cast<int64_t>(index) / across) +
                                 ") breaks in its row " + number(progress.rows) + ": " +
                                 describeStatus(piece.status));
    }
}

bool fitsPixelLimit(const FileCheck& check, const CheckOptions& options) {
    // Both factors are widened first, as the product can exceed 32 bits: 99999 x 99999 is
    // 9999800001.
    uint64_t pixels = static_cast<uint64_t>(check.width) * static_cast<uint64_t>(check.height);
    return pixels <= options.maxPixels;
}

void decodePieces(const uint8_t* data, FileCheck& check, const CheckOptions& options) {
    // Without a located body or a positive size there is nothing to decode. A file that was not
    // recognised also stops here, because its bodyLocated is still false.
    if (!options.decode || !check.bodyLocated || check.width <= 0 || check.height <= 0) return;
    if (!fitsPixelLimit(check, options)) {
        // Pieces over the limit keep their initial status of 1, so that status alone does not
        // prove they decode. A caller that relies on it must test the pixel count itself, as
        // repairFileData does.
        check.findings.note(0, "the image has more pixels than the limit: its data is not decoded");
        return;
    }
    if (check.kind == CheckedKind::calsType1) {
        decodeStream(data, check);
    } else {
        decodeTiles(check, data);
    }
}

// check.width must be set before this call, because tilesAcross is worked out from it. The piece
// order of the body check is kept, since a tile's index gives its place in the image.
void takeTiles(FileCheck& check, const OdaBodyCheck& body) {
    check.bodyLocated = body.located;
    for (const OdaTilePiece& tile : body.tiles) {
        CheckedPiece piece;
        piece.offset = tile.offset;
        piece.length = tile.length;
        check.pieces.push_back(piece);
    }
    check.tilesAcross = static_cast<int32_t>(countTilesAcross(check.width));
}

// The one path that can mark a piece as uncompressed; takeTiles leaves that flag false. Size and
// resolution come from the tile file's own check, and the CALS members `header` and `strict` stay
// at their initial values.
void checkG4Tiles(const uint8_t* data, std::size_t size, FileCheck& check) {
    check.kind = CheckedKind::g4TileFile;
    G4TileFileCheck body = checkG4TileFile(data, size, check.findings);
    check.width = body.width;
    check.height = body.height;
    check.resolution = body.resolution;
    check.bodyLocated = body.located;
    for (const G4TilePiece& tile : body.tiles) {
        CheckedPiece piece;
        piece.offset = tile.offset;
        piece.length = tile.length;
        piece.uncompressed = tile.uncompressed;
        check.pieces.push_back(piece);
    }
    check.tilesAcross = static_cast<int32_t>(countTilesAcross(check.width));
}

void checkDocumentAlone(const uint8_t* data, std::size_t size, FileCheck& check) {
    check.kind = CheckedKind::odaAlone;
    check.findings.note(0,
                        "an ODA document without a CALS text header: the filter describes it "
                        "as viewPerspective 8");
    OdaBodyCheck body = checkOdaDocumentAlone(data, size, check.findings);
    check.width = body.width;
    check.height = body.height;
    // Comes after the width is stored, as takeTiles derives the number of tiles across from it.
    takeTiles(check, body);
}

// The size and resolution to check the body with: the filter's where it reads them, else
// what the lenient reading found, so that a mendable header still has its body checked.
void chooseImageSize(FileCheck& check) {
    check.width = check.strict.width;
    check.height = check.strict.height;
    check.resolution = check.strict.resolution;
    LenientNumber width, height;
    const LenientCalsRecord* rpelcnt = check.header.find(keywordRpelcnt);
    // The lenient values are used only when the strict reading failed or gave no positive size.
    // Both are held to the largest CALS pixel count before the casts, so they fit 32 bits. A zero
    // can still pass, which is why checkCalsFile tests the size again.
    if ((!check.strict.accepted || check.width <= 0 || check.height <= 0) && rpelcnt &&
        readLenientPair(rpelcnt->value, &width, &height) && width.value <= calsLargestPixelCount &&
        height.value <= calsLargestPixelCount) {
        check.width = static_cast<int32_t>(width.value);
        check.height = static_cast<int32_t>(height.value);
    }
}

void checkTypeAgainstBody(const uint8_t* data, std::size_t size, FileCheck& check) {
    const int64_t body = check.header.bodyOffset;
    const bool odaBody =
        static_cast<std::size_t>(body) < size && data[body] == odaDocumentFirstByte;
    // The kind follows the first byte of the body, not the type the header claims, so later steps
    // decode what is really there. A body offset at or past the end of the data counts as Type 1,
    // and checkCalsFile then reports the absent data.
    check.kind = odaBody ? CheckedKind::calsType2 : CheckedKind::calsType1;
    // The header's claim is compared with the body only if the strict reading accepted the header.
    // The kind is already set by then, so this return loses only the finding.
    if (!check.strict.accepted) return;
    const bool saysTiled = check.strict.kind != calsKindType1;
    if (odaBody && !saysTiled) {
        check.findings.error(body,
                             "the body is an ODA document but the header says Type 1; "
                             "the filter decodes it as one Group 4 stream");
    } else if (!odaBody && saysTiled) {
        check.findings.error(body, "the header says Type 2 but the body is no ODA document");
    }
}

bool hasKnownRecord(const LenientCalsHeader& header) {
    for (const LenientCalsRecord& record : header.records)
        if (record.keyword >= 0) return true;
    return false;
}

// Coded data whose first bytes happen to be printable reads as more header text, so a lenient
// reading can take a standard header to run on past byte 2048. Where the stream at 2048 decodes
// to the last row with the size the header gives, the header is the standard one that the
// filter reads, whatever bytes its coded data begins with.
void preferStandardHeaderEnd(const uint8_t* data, std::size_t size, LenientCalsHeader& header) {
    // Only a header that was read to run past the standard end is in doubt; otherwise the first
    // reading stands.
    if (header.bodyOffset <= calsBodyOffset || size <= calsBodyOffset) return;
    // Passing the standard header length as the size keeps this second reading from running into
    // the coded data.
    LenientCalsHeader standard = readCalsHeaderLeniently(data, calsBodyOffset);
    const LenientCalsRecord* rpelcnt = standard.find(keywordRpelcnt);
    LenientNumber width, height;
    if (rpelcnt == nullptr || !readLenientPair(rpelcnt->value, &width, &height)) return;
    // The values are checked before they are narrowed to 32 bits for the trial decode.
    if (width.value <= 0 || height.value <= 0 || width.value > calsLargestPixelCount ||
        height.value > calsLargestPixelCount) {
        return;
    }
    if (g4::check(data + calsBodyOffset, size - calsBodyOffset, static_cast<int32_t>(width.value),
                  static_cast<int32_t>(height.value)) == g4::statusOk) {
        header = std::move(standard);
    }
}

void checkCalsFile(const uint8_t* data, std::size_t size, FileCheck& check) {
    check.header = readCalsHeaderLeniently(data, size);
    // Must come before anything uses header.bodyOffset, since it may replace the whole lenient
    // header and with it the place where the body starts.
    preferStandardHeaderEnd(data, size, check.header);
    if (!hasKnownRecord(check.header)) {
        check.findings.error(0, "not a CALS raster or Group 4 tile file: no CALS header record");
        return;
    }
    // The strict result has to exist before chooseImageSize and checkTypeAgainstBody, which both
    // read it.
    check.strict = checkCalsTextHeader(data, size, check.header, check.findings);
    chooseImageSize(check);
    checkTypeAgainstBody(data, size, check);
    const int64_t body = check.header.bodyOffset;
    // The condition also does the work: findOdaImageSize writes width and height through the
    // pointers, and it is called only for an ODA body whose header gave no usable size.
    if (check.kind == CheckedKind::calsType2 && (check.width <= 0 || check.height <= 0) &&
        findOdaImageSize(data, size, body, &check.width, &check.height)) {
        check.findings.note(
            body, "the image size is taken from the ODA document: " + number(check.width) + " x " +
                      number(check.height) + " pixels");
    }
    // With no size the pieces stay empty and bodyLocated false, so decodePieces has nothing to do
    // and repair refuses the file.
    if (check.width <= 0 || check.height <= 0) return;
    if (check.kind == CheckedKind::calsType2) {
        takeTiles(check, checkOdaBody(data, size, body, check.width, check.height, check.findings));
        return;
    }
    if (static_cast<std::size_t>(body) >= size) {
        check.findings.error(body, "the file has no Group 4 data behind its header");
        return;
    }
    CheckedPiece stream;
    stream.offset = body;
    // The whole rest of the file is one piece. Its length field has 32 bits, so a longer rest is
    // cut to UINT32_MAX instead of wrapping to a small number.
    stream.length = static_cast<uint32_t>(std::min<std::size_t>(size - body, UINT32_MAX));
    check.pieces.push_back(stream);
    check.bodyLocated = true;
}

}  // namespace

int32_t formatOfKind(CheckedKind kind) {
    switch (kind) {
        case CheckedKind::calsType1:
            return formatCalsType1;
        case CheckedKind::calsType2:
        case CheckedKind::odaAlone:
            return formatCalsTiled;
        case CheckedKind::g4TileFile:
            return formatG4TileFile;
        default:
            return 0;
    }
}

FileCheck checkFileData(const uint8_t* data, std::size_t size, const CheckOptions& options) {
    FileCheck check;
    // Every path below reads data[0] or more, so null and empty input end here, with kind unknown
    // and one error.
    if (data == nullptr || size == 0) {
        check.findings.error(0, "the file is empty");
        return check;
    }
    // The tile file test comes first because it parses a whole header, while the ODA test looks at
    // a single byte. Whatever matches neither is tried as CALS text.
    if (isG4TileFile(data, size)) {
        checkG4Tiles(data, size, check);
    } else if (data[0] == odaDocumentFirstByte) {
        checkDocumentAlone(data, size, check);
    } else {
        checkCalsFile(data, size, check);
    }
    decodePieces(data, check, options);
    return check;
}
