#include "check/file_check.h"

#include <calsfilter/calsfilter.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "cals/cals_header_mend.h"
#include "cals/cals_header_records.h"
#include "check/g4tile_check.h"
#include "check/oda_body_check.h"
#include "check/oda_walk_findings.h"
#include "codec/g4codec.h"
#include "codec/stream_end.h"
#include "coding/codec_results.h"
#include "dispatch/formats.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"
#include "io/memory_streams.h"

namespace {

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

// The result's sentence, set into a finding: lower case first letter, no full stop.
std::string describeStatus(int32_t status) {
    std::string words = cals_strerror(status);
    if (!words.empty() && words.back() == '.') words.pop_back();
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words + " (result " + number(status) + ")";
}

// After a whole stream: its EOFB, and what follows it.
void checkStreamEnd(const uint8_t* stream, std::size_t size, int64_t offset,
                    const g4::DecodeProgress& progress, Findings& findings) {
    const g4::StreamEnd found = g4::streamEnd(stream, size, progress);
    const std::size_t end = found.bytes;
    if (!found.eofb) {
        findings.warning(offset + static_cast<int64_t>(end),
                         "the Group 4 stream ends without EOFB");
    }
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
    piece.status = g4::check(stream, piece.length, check.width, check.height, &progress);
    piece.rowsDecoded = progress.rows;
    if (piece.status == g4::statusOk) {
        checkStreamEnd(stream, piece.length, piece.offset, progress, check.findings);
        return;
    }
    check.findings.error(
        piece.offset + static_cast<int64_t>(progress.bitsRead / 8),
        describeStreamBreak(progress.rows, check.height) + ": " + describeStatus(piece.status));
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

// A piece that a table places past the end of the data is not read at all: a load of it
// fails as a file that ends early.
bool piecesLieInTheData(std::size_t size, FileCheck& check) {
    bool inside = true;
    for (std::size_t index = 0; index < check.pieces.size(); ++index) {
        CheckedPiece& piece = check.pieces[index];
        if (piece.offset >= 0 && static_cast<uint64_t>(piece.offset) <= size &&
            piece.length <= size - static_cast<uint64_t>(piece.offset))
            continue;
        piece.status = resultReadFailed;
        piece.rowsDecoded = 0;
        const int64_t where =
            std::min<int64_t>(std::max<int64_t>(piece.offset, 0), static_cast<int64_t>(size));
        check.findings.error(where, "piece " + number(static_cast<int64_t>(index)) +
                                        " of the coded data lies past the end of the file "
                                        "(result -7)");
        inside = false;
    }
    return inside;
}

void decodePieces(const uint8_t* data, std::size_t size, FileCheck& check,
                  const CheckOptions& options) {
    if (!options.decode || !check.bodyLocated || check.width <= 0 || check.height <= 0) return;
    if (!piecesLieInTheData(size, check)) return;
    if (!fitsPixelLimit(check, options)) {
        // A load with the same limit refuses the file, whatever its data holds.
        check.findings.error(0, "the image has " + number(check.width) + " x " +
                                    number(check.height) + " pixels, more than the pixel limit (" +
                                    number(static_cast<int64_t>(options.maxPixels)) +
                                    "): a load refuses it, and its data is not decoded");
        for (CheckedPiece& piece : check.pieces) piece.status = codecImageTooLarge;
        return;
    }
    if (check.kind == CheckedKind::calsType1) {
        decodeStream(data, check);
    } else {
        decodeTiles(check, data);
    }
}

void takeTiles(FileCheck& check, const OdaBodyCheck& body) {
    check.bodyLocated = body.located;
    for (const CodedPiece& tile : body.tiles) {
        CheckedPiece piece;
        piece.offset = tile.offset;
        piece.length = tile.length;
        check.pieces.push_back(piece);
    }
    check.tilesAcross = static_cast<int32_t>(countTilesAcross(check.width));
}

// The filter's own reading of the file, identification and locate exactly as a load begins:
// the check's verdict on its header and body.
struct StrictReading {
    ResultCode result = resultSuccess;
    int64_t stoppedAt = 0;  // where the reading stood when it ended
    cals::CodedLayout layout;
    bool loads() const { return result == resultSuccess && layout.description == resultSuccess; }
    ResultCode refusal() const { return result != resultSuccess ? result : layout.description; }
};

// The walk over an ODA document is observed: where the reading gets that far, what it passes
// and where it refuses are the body's findings.
StrictReading readStrictly(const uint8_t* data, std::size_t size, OdaWalkFindings& walk) {
    StrictReading strict;
    cals::MemoryReader in(data, size);
    strict.result = cals::locateFile(in, &strict.layout, &walk);
    strict.stoppedAt = in.seek(0, seekFromCurrent);
    walk.conclude(strict.result);
    return strict;
}

// The pieces that a load decodes, at the size it loads: the body is checked as it loads.
void takeStrictPieces(const StrictReading& strict, std::size_t size, FileCheck& check) {
    const cals::CodedLayout& layout = strict.layout;
    check.pieces.clear();
    if (layout.tiled) {
        for (const CodedPiece& piece : layout.pieces) check.pieces.emplace_back(piece);
    } else if (static_cast<std::size_t>(layout.descriptor.dataOffset) < size) {
        const std::size_t length = size - static_cast<std::size_t>(layout.descriptor.dataOffset);
        check.pieces.emplace_back(
            CodedPiece{layout.descriptor.dataOffset,
                       static_cast<uint32_t>(std::min<std::size_t>(length, UINT32_MAX)), false});
    }
    check.bodyLocated = !check.pieces.empty();
    check.bodyAt =
        layout.tiled ? (layout.textHeader ? calsBodyOffset : 0) : layout.descriptor.dataOffset;
    for (const CheckedPiece& piece : check.pieces) {
        if (piece.offset + static_cast<int64_t>(piece.length) > static_cast<int64_t>(size)) {
            check.bodyLocated = false;  // the load stops there: the codec cannot read it all
        }
    }
    check.width = layout.descriptor.width;
    check.height = layout.descriptor.height;
    check.resolution = layout.descriptor.xResolution;
    check.tilesAcross = static_cast<int32_t>(countTilesAcross(check.width));
}

// What a record says against what the filter loads from it, where both can be read.
void checkLoadedAgainstHeader(const StrictReading& strict, const FileCheck& check,
                              Findings& findings) {
    const FileInfo& loaded = strict.layout.info;
    LenientNumber first, second;
    const LenientCalsRecord* rpelcnt = check.header.find(keywordRpelcnt);
    if (rpelcnt && readLenientPair(rpelcnt->value, &first, &second) &&
        (first.value != loaded.width || second.value != loaded.height)) {
        findings.error(rpelcnt->offset, "rpelcnt says " + number(first.value) + " x " +
                                            number(second.value) + " pixels; the filter loads " +
                                            number(loaded.width) + " x " + number(loaded.height));
    }
    const LenientCalsRecord* rdensty = check.header.find(keywordRdensty);
    if (rdensty) {
        LenientNumber density = readLenientNumber(rdensty->value);
        if (density.valid && density.value != loaded.xResolution) {
            findings.error(rdensty->offset, "rdensty says " + number(density.value) +
                                                " dpi; the filter loads " +
                                                number(loaded.xResolution) + " dpi");
        }
    }
}

bool samePieces(const FileCheck& a, const FileCheck& b) {
    if (a.pieces.size() != b.pieces.size() || a.width != b.width || a.height != b.height) {
        return false;
    }
    for (std::size_t i = 0; i < a.pieces.size(); ++i) {
        if (a.pieces[i].offset != b.pieces[i].offset || a.pieces[i].length != b.pieces[i].length ||
            a.pieces[i].uncompressed != b.pieces[i].uncompressed)
            return false;
    }
    return true;
}

// Whether the pieces that a load takes decode whole. Where they are not the pieces the reading
// found, they are decoded too, and a failure is an error of its own.
bool decodesAsTheFilterReads(const uint8_t* data, std::size_t size, const CheckOptions& options,
                             FileCheck& check, FileCheck& asLoaded) {
    if (!asLoaded.bodyLocated) return false;
    if (samePieces(check, asLoaded)) {
        for (const CheckedPiece& piece : check.pieces) {
            if (piece.status != g4::statusOk) return false;
        }
        return check.bodyLocated;
    }
    decodePieces(data, size, asLoaded, options);
    for (const Finding& finding : asLoaded.findings.all()) {
        if (finding.severity != FindingSeverity::error) continue;
        check.findings.error(finding.offset, "as the filter reads the file, " + finding.message);
    }
    return !asLoaded.findings.hasErrors();
}

// Whether a load gives the whole image with every value that a text header names: its size,
// resolution and orientation each recorded and loaded as real values.
bool loadsWholly(const StrictReading& strict, const FileCheck& check, bool decodesAsLoaded) {
    if (!strict.loads() || !decodesAsLoaded) return false;
    if (!strict.layout.textHeader) return true;
    return check.header.find(keywordRpelcnt) && check.header.find(keywordRdensty) &&
           check.header.find(keywordRorient) && strict.layout.info.xResolution > 0 &&
           check.strict.orientationBits != 0;
}

// Errors exactly where the filter's reader refuses the file or would load something other
// than what the file says. Where it loads the whole image as the file says, what the reading
// found departs from the conventions only: warnings. A refusal that no reading explained gets
// an error of its own.
void settleVerdict(const StrictReading& strict, std::size_t readingFindings, bool decodesAsLoaded,
                   FileCheck& check) {
    if (!strict.loads()) {
        if (!check.findings.hasErrors()) {
            check.findings.error(strict.stoppedAt, "the filter refuses the file: " +
                                                       describeStatus(strict.refusal()));
        }
        return;
    }
    if (!decodesAsLoaded && !check.findings.hasErrors()) {
        check.findings.error(strict.stoppedAt,
                             "the filter cannot decode the image: its coded data is not all in "
                             "the file");
        return;
    }
    if (!loadsWholly(strict, check, decodesAsLoaded)) return;
    const std::vector<Finding>& all = check.findings.all();
    Findings settled;
    for (std::size_t i = 0; i < readingFindings; ++i) {
        settled.add(all[i].severity, all[i].offset, all[i].message);
    }
    settled.downgradeErrorsFrom(0);
    if (strict.layout.textHeader) checkLoadedAgainstHeader(strict, check, settled);
    for (std::size_t i = readingFindings; i < all.size(); ++i) {
        settled.add(all[i].severity, all[i].offset, all[i].message);
    }
    check.findings = std::move(settled);
}

void checkG4Tiles(const uint8_t* data, std::size_t size, FileCheck& check) {
    check.kind = CheckedKind::g4TileFile;
    G4TileFileCheck body = checkG4TileFile(data, size, check.findings);
    check.width = body.width;
    check.height = body.height;
    check.resolution = body.resolution;
    check.bodyLocated = body.located;
    for (const CodedPiece& tile : body.tiles) {
        CheckedPiece piece;
        piece.offset = tile.offset;
        piece.length = tile.length;
        piece.uncompressed = tile.uncompressed;
        check.pieces.push_back(piece);
    }
    check.tilesAcross = static_cast<int32_t>(countTilesAcross(check.width));
}

// The filter's reading walked the document; the size is the one its profile scan read.
void checkDocumentAlone(const StrictReading& strict, OdaWalkFindings& walk, FileCheck& check) {
    check.kind = CheckedKind::odaAlone;
    if (strict.loads()) {
        check.findings.note(0,
                            "an ODA document without a CALS text header: the filter describes it "
                            "as viewPerspective " +
                                number(strict.layout.info.viewPerspective));
    }
    const StreamDescriptor& scanned = strict.layout.descriptor;
    const bool sized = scanned.width > 0 && scanned.height > 0;
    check.width = sized ? scanned.width : 0;
    check.height = sized ? scanned.height : 0;
    takeTiles(check, takeOdaWalk(walk, check.width, check.height, check.findings));
}

// The size and resolution to check the body with: the filter's where it reads them, else
// what the lenient reading found, so that a mendable header still has its body checked.
void chooseImageSize(FileCheck& check) {
    check.width = check.strict.width;
    check.height = check.strict.height;
    check.resolution = check.strict.resolution;
    LenientNumber width, height;
    const LenientCalsRecord* rpelcnt = check.header.find(keywordRpelcnt);
    if ((!check.strict.accepted || check.width <= 0 || check.height <= 0) && rpelcnt &&
        readLenientPair(rpelcnt->value, &width, &height) && width.value <= calsLargestPixelCount &&
        height.value <= calsLargestPixelCount) {
        check.width = static_cast<int32_t>(width.value);
        check.height = static_cast<int32_t>(height.value);
    }
    // A header the filter refuses still says its resolution, as a repair of it records.
    const LenientCalsRecord* rdensty = check.header.find(keywordRdensty);
    const LenientNumber density = rdensty ? readLenientNumber(rdensty->value) : LenientNumber{};
    if (!check.strict.accepted && density.valid && density.value > 0 &&
        density.value <= calsLargestDensity) {
        check.resolution = static_cast<int32_t>(density.value);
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

// A header that the filter refuses but a repair mends without a guess is read by the library
// (calstool, Python, GDAL) as the repaired file reads; the DLL keeps refusing it.
void noteLenientReading(const uint8_t* data, std::size_t size, FileCheck& check) {
    if (check.strict.accepted) return;
    const int64_t body = check.header.bodyOffset;
    const int32_t firstBodyByte = static_cast<std::size_t>(body) < size ? data[body] : -1;
    if (mendCalsHeader(check.header, firstBodyByte).mended) {
        check.findings.note(0,
                            "the library reads this header leniently, as a repair mends it; the "
                            "filter's fltInfo and fltLoad refuse it");
    }
}

// Whether the filter's reading walked this body with this size: then its walk is the body's
// check, and the body is not walked again.
bool walkedAsChecked(const StrictReading& strict, const OdaWalkFindings& walk,
                     const FileCheck& check) {
    return walk.observed() && strict.layout.tiled && check.width > 0 && check.height > 0 &&
           check.header.bodyOffset == calsBodyOffset &&
           strict.layout.descriptor.width == check.width &&
           strict.layout.descriptor.height == check.height;
}

void checkCalsFile(const uint8_t* data, std::size_t size, const StrictReading& strict,
                   OdaWalkFindings& walk, FileCheck& check) {
    // Where the filter reads the text header, it ends at byte 2048 whatever bytes follow.
    const bool standardHeader = strict.result == resultSuccess && strict.layout.textHeader;
    check.header = readCalsHeaderLeniently(
        data, standardHeader ? std::min<std::size_t>(size, calsBodyOffset) : size);
    if (!standardHeader) preferStandardHeaderEnd(data, size, check.header);
    if (!hasKnownRecord(check.header)) {
        check.findings.error(0, "not a CALS raster or Group 4 tile file: no CALS header record");
        return;
    }
    check.strict = checkCalsTextHeader(data, size, check.header, check.findings);
    noteLenientReading(data, size, check);
    chooseImageSize(check);
    checkTypeAgainstBody(data, size, check);
    const int64_t body = check.header.bodyOffset;
    check.bodyAt = body;
    if (check.kind == CheckedKind::calsType2) {
        const OdaBodyCheck tiles =
            walkedAsChecked(strict, walk, check)
                ? takeOdaWalk(walk, check.width, check.height, check.findings)
                : checkOdaBody(data, size, body, check.width, check.height, check.findings);
        check.width = tiles.width;
        check.height = tiles.height;
        if (check.width > 0 && check.height > 0) takeTiles(check, tiles);
        return;
    }
    if (check.width <= 0 || check.height <= 0) return;
    if (static_cast<std::size_t>(body) >= size) {
        check.findings.error(body, "the file has no Group 4 data behind its header");
        return;
    }
    CheckedPiece stream;
    stream.offset = body;
    stream.length = static_cast<uint32_t>(std::min<std::size_t>(size - body, UINT32_MAX));
    check.pieces.push_back(stream);
    check.bodyLocated = true;
}

}  // namespace

std::string describeStreamBreak(int32_t rowsDecoded, int32_t height) {
    return "the Group 4 stream breaks in row " + number(rowsDecoded + 1) + " of " + number(height);
}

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
    if (data == nullptr || size == 0) {
        check.findings.error(0, "the file is empty");
        return check;
    }
    OdaWalkFindings walk(data, size);
    const StrictReading strict = readStrictly(data, size, walk);
    if (isG4TileFile(data, size)) {
        checkG4Tiles(data, size, check);
    } else if (data[0] == odaDocumentFirstByte) {
        checkDocumentAlone(strict, walk, check);
    } else {
        checkCalsFile(data, size, strict, walk, check);
    }
    const std::size_t readingFindings = check.findings.count();
    FileCheck asLoaded;
    if (strict.loads()) takeStrictPieces(strict, size, asLoaded);
    // Repair and salvage work on the pieces the reading found; where it found none, on the
    // pieces a load takes.
    if (strict.loads() && check.pieces.empty()) {
        takeStrictPieces(strict, size, check);
        // Decoded, repaired and salvaged as the load reads them: a header that says Type 1 over
        // a body that begins as an ODA document loads as one Group 4 stream.
        if (check.kind == CheckedKind::calsType1 || check.kind == CheckedKind::calsType2)
            check.kind = strict.layout.tiled ? CheckedKind::calsType2 : CheckedKind::calsType1;
    }
    decodePieces(data, size, check, options);
    const bool decodesAsLoaded = decodesAsTheFilterReads(data, size, options, check, asLoaded);
    settleVerdict(strict, readingFindings, decodesAsLoaded, check);
    return check;
}
