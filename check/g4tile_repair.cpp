/*
 * Rebuilds a Group 4 tile file around its own tile table and tiles, with a freshly composed header
 * in place of the stored one. The refusals for options, image size, pixel limit and a cut tile
 * table come first, because the layout code behind them reads the table without bounds checks.
 * Then the possible starts of the tile data are tried in order, and the first composed file that
 * checkFileData passes without errors is the result. If none passes, the tiles are copied unproven
 * under keepData, or the repair is refused with the findings of the earlier check.
 */
#include "check/g4tile_repair.h"

#include <cstring>
#include <string>
#include <vector>

#include "coding/codec_results.h"
#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "host/result_codes.h"

namespace {

// The orientations a tile file records: upright with its mark, or none (described as 4).
constexpr int32_t upright = 0;
constexpr int32_t withoutMark = 4;

struct HeaderField {
    std::size_t at;
    std::size_t size;
    const char* name;
};

constexpr HeaderField headerFields[] = {
    {atHeaderKind, 4, "header kind"},
    {atHeight, 2, "height"},
    {atWidth, 2, "width"},
    {atDataOffset, 4, "data offset"},
    {atTileCountByte, 1, "tile count byte"},
    {atReserved13, 1, "reserved byte 13"},
    {atSecondTableOffset, 4, "second table offset"},
    {atHeightClass, 2, "height class"},
    {atWidthClass, 2, "width class"},
    {atReserved22, 4, "reserved bytes 22 to 25"},
    {atSecondTableCount, 1, "second table count"},
    {atReserved27, 1, "reserved byte 27"},
    {atHeaderFlag, 2, "header flag"},
    {atOrientationMark, 4, "orientation mark"},
    {atReserved34, 2, "reserved bytes 34 and 35"},
    {atTableKind, 1, "table kind"},
    {atReserved37, 1, "reserved byte 37"},
    {atResolution, 2, "resolution"},
    {atReserved40, 1, "reserved byte 40"},
};

// Ends a repair without output: the reason becomes an error at byte 0, and the bytes are cleared
// so that a refused outcome carries no file.
int32_t refuse(RepairOutcome& outcome, int32_t result, const std::string& why) {
    outcome.findings.error(0, why);
    outcome.result = result;
    outcome.bytes.clear();
    return result;
}

// The header a writer stores for the image as the filter reads it, with the orientation and
// resolution kept or as asked.
void composeHeader(const uint8_t* data, const FileCheck& check, const RepairOptions& options,
                   uint8_t* header) {
    // A dpi of zero or less means that none was asked for, and the resolution found by the check
    // stays.
    const int32_t resolution = options.dpi > 0 ? options.dpi : check.resolution;
    composeG4TileHeader(header, check.width, check.height, resolution);
    // A negative viewPerspective keeps what the file has: marked only if its four mark bytes match
    // exactly. Otherwise 0 asks for the mark and 4 for none; refusalOptions has already turned
    // other values away.
    const bool marked = options.viewPerspective >= 0
                            ? options.viewPerspective == upright
                            : loadLittle32(data + atOrientationMark) == g4TileOrientationMark;
    if (!marked) storeLittle32(header + atOrientationMark, 0);
}

// Looks at the half-open range from `from` up to but not including `to`, so an empty range gives
// false. The caller keeps `to` within the data.
bool hasNonZero(const uint8_t* data, uint64_t from, uint64_t to) {
    for (uint64_t at = from; at < to; ++at)
        if (data[at] != 0) return true;
    return false;
}

// Which fields of the header the repair writes otherwise, by name.
std::string changedFields(const uint8_t* data, const uint8_t* header) {
    std::string names;
    for (const HeaderField& field : headerFields) {
        // Raw bytes are compared, so the byte order of a field does not matter here, and the names
        // come out in the order of the table above.
        if (std::memcmp(data + field.at, header + field.at, field.size) == 0) continue;
        names += (names.empty() ? "" : ", ") + std::string(field.name);
    }
    // composeFile fills the space between the header and the tile table with zeros, so a byte
    // there that is not zero is also a change.
    if (hasNonZero(data, g4TileHeaderBytes, g4TileTableOffset))
        names += (names.empty() ? "" : ", ") + std::string("reserved bytes 41 to 127");
    return names;
}

// Offsets count from the start of the file. From tableEnd to standardAt lies the second table,
// which is empty when the two are equal.
struct Layout {
    uint32_t tiles = 0;
    uint32_t tableEnd = 0;    // behind the tile table
    uint32_t standardAt = 0;  // where a writer puts the tile data
    uint64_t tileBytes = 0;   // the lengths of all table entries
};

// `data` holds at least the tile table.
Layout layoutOf(const uint8_t* data, const FileCheck& check) {
    Layout layout;
    layout.tiles = countG4Tiles(check.width, check.height);
    layout.tableEnd = g4TileDataOffset(layout.tiles, 0);
    // This header is composed only for its second table count. The count stored in the file may be
    // wrong, and standardAt has to follow from the image size alone.
    uint8_t header[g4TileHeaderBytes];
    composeG4TileHeader(header, check.width, check.height, check.resolution);
    layout.standardAt = g4TileDataOffset(layout.tiles, header[atSecondTableCount]);
    // An entry takes four bytes, with the tile's length in the last two, low byte first. Three
    // entries with the lengths 100, 0 and 50 give tileBytes 150.
    for (uint32_t entry = 0; entry < layout.tiles; ++entry)
        layout.tileBytes += loadLittle16(data + g4TileTableOffset + 4 * entry + 2);
    return layout;
}

// Where the loader takes the tile data to begin.
uint64_t loaderDataStart(const uint8_t* data, const Layout& layout) {
    // Without a second table the tiles begin right behind the tile table and the offset field is
    // not looked at. With one, the field is returned whatever it holds, so callers compare it with
    // tableEnd and the file size before they use it.
    if (data[atSecondTableCount] == 0) return layout.tableEnd;
    return loadBig32(data + atDataOffset);
}

// The file with the mended header, its tile table, its second table (kept where it has the
// size a writer gives it, else zero) and everything from `dataAt` on.
std::vector<uint8_t> composeFile(const uint8_t* data, std::size_t size, const uint8_t* header,
                                 const Layout& layout, uint64_t dataAt) {
    std::vector<uint8_t> out(header, header + g4TileHeaderBytes);
    out.resize(g4TileTableOffset, 0);
    out.insert(out.end(), data + g4TileTableOffset, data + layout.tableEnd);
    const uint64_t secondTable = layout.standardAt - layout.tableEnd;
    // `dataAt` must lie between tableEnd and `size`: the subtraction is unsigned and the copies
    // are not checked. Where the gap has another size than a writer gives it, zeros of the right
    // size take its place, so the tiles land on standardAt either way.
    if (dataAt - layout.tableEnd == secondTable) {
        out.insert(out.end(), data + layout.tableEnd, data + dataAt);
    } else {
        out.resize(out.size() + secondTable, 0);
    }
    out.insert(out.end(), data + dataAt, data + size);
    return out;
}

// The starts of the tile data to try, the loader's first: then the one the tile table proves
// when the tiles run to the end of the file.
std::vector<uint64_t> candidateStarts(std::size_t size, const uint8_t* data, const Layout& layout) {
    std::vector<uint64_t> starts;
    const uint64_t loaderAt = loaderDataStart(data, layout);
    // A start equal to the file size is let through; it leaves no tile bytes to copy.
    if (loaderAt >= layout.tableEnd && loaderAt <= size) starts.push_back(loaderAt);
    // The first comparison keeps the subtraction from wrapping below zero. With 1000 bytes,
    // lengths that sum to 700 and a table that ends at 200, the start is 300; it is added unless
    // the loader already begins there, so that no start is tried twice.
    if (layout.tileBytes <= size && size - layout.tileBytes >= layout.tableEnd &&
        size - layout.tileBytes != loaderAt) {
        starts.push_back(size - layout.tileBytes);
    }
    return starts;
}

// Gives the reason to refuse, or an empty string to go on. The size test has to pass before the
// caller multiplies width and height as unsigned numbers, where a negative one would turn huge.
std::string refusalOptions(const RepairOptions& options, const FileCheck& check) {
    if (options.viewPerspective >= 0 && options.viewPerspective != upright &&
        options.viewPerspective != withoutMark)
        return "a Group 4 tile file records the orientation 0 (its mark) or none (4) only";
    if (options.salvage)
        return "repair --salvage takes CALS files; convert --salvage keeps what a tile file holds";
    if (check.width <= 0 || check.height <= 0)
        return "the header gives no image size that can be read";
    return "";
}

// The status of the first piece that failed becomes the result of the refusal; if no piece failed,
// the fault lies in the format.
int32_t firstFailure(const FileCheck& check) {
    for (const CheckedPiece& piece : check.pieces)
        if (piece.status != resultSuccess) return piece.status;
    return resultBadFormat;
}

}  // namespace

RepairOutcome repairG4TileFileData(const uint8_t* data, std::size_t size,
                                   const RepairOptions& options, const FileCheck& check) {
    RepairOutcome outcome;
    const std::string wrongOption = refusalOptions(options, check);
    if (!wrongOption.empty()) {
        refuse(outcome, resultNotSupported, wrongOption);
        return outcome;
    }
    // Two positive 32-bit numbers cannot overflow a 64-bit product, so the limit holds for the
    // largest sizes too.
    if (static_cast<uint64_t>(check.width) * static_cast<uint64_t>(check.height) >
        options.maxPixels) {
        refuse(outcome, codecImageTooLarge, "the image has more pixels than the limit");
        return outcome;
    }
    // layoutOf and composeFile read the whole tile table, so it must be in the file before either
    // runs.
    if (size < g4TileDataOffset(countG4Tiles(check.width, check.height), 0)) {
        outcome.findings.append(check.findings);
        refuse(outcome, resultReadFailed, "the file ends inside its tile table: nothing written");
        return outcome;
    }
    const Layout layout = layoutOf(data, check);
    uint8_t header[g4TileHeaderBytes];
    composeHeader(data, check, options, header);
    CheckOptions checkOptions;
    checkOptions.maxPixels = options.maxPixels;
    for (uint64_t dataAt : candidateStarts(size, data, layout)) {
        std::vector<uint8_t> file = composeFile(data, size, header, layout, dataAt);
        // The composed file is checked as a whole, and only errors rule it out; warnings and notes
        // do not. A start that fails leaves nothing in the outcome.
        if (checkFileData(file.data(), file.size(), checkOptions).findings.hasErrors()) continue;
        const std::string changed = changedFields(data, header);
        if (!changed.empty())
            outcome.findings.note(0, "the header is written as a writer stores it: " + changed);
        if (dataAt != loaderDataStart(data, layout)) {
            outcome.findings.warning(static_cast<int64_t>(dataAt),
                                     "the tiles are taken from byte " + std::to_string(dataAt) +
                                         ": the lengths in the tile table run from there to the "
                                         "end of the file");
        }
        // The gap was replaced by zeros in this case, so bytes that were not zero are lost, and
        // the outcome says so.
        if (dataAt - layout.tableEnd != layout.standardAt - layout.tableEnd &&
            hasNonZero(data, layout.tableEnd, dataAt)) {
            outcome.findings.note(static_cast<int64_t>(layout.tableEnd),
                                  "the bytes between the tile table and the tiles are left out");
        }
        outcome.bytes = std::move(file);
        return outcome;
    }
    const uint64_t loaderAt = loaderDataStart(data, layout);
    // Only the loader's start is copied unproven. The range test is the one composeFile needs,
    // since a start outside it never became a candidate.
    if (options.keepData && loaderAt >= layout.tableEnd && loaderAt <= size) {
        outcome.findings.warning(static_cast<int64_t>(loaderAt),
                                 "the tiles do not decode; copied as they are (--keep-data)");
        outcome.bytes = composeFile(data, size, header, layout, loaderAt);
        return outcome;
    }
    // The findings of the earlier check go in first, so that they stand before the error that
    // closes the refusal.
    outcome.findings.append(check.findings);
    refuse(outcome, firstFailure(check),
           "the tiles do not decode where the header or the tile table places them: nothing "
           "written (--keep-data copies them anyway)");
    return outcome;
}
