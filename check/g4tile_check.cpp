/*
 * Examines a Group 4 tile file without decoding its tiles and reports how it departs from what a
 * writer stores and what the filter accepts. checkG4TileFile reads the header, strictly first and
 * then leniently, and derives the tile count from the image size. That count fixes where the
 * tables lie. placeEntries turns the tile table into offsets and lengths per slot, and checkPieces
 * compares those with the file size. Problems go into the shared findings; the return value
 * carries the size, the resolution and the pieces.
 */
#include "check/g4tile_check.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "g4tile/g4tile_table_walk.h"
#include "host/orientation.h"

namespace {

// A tile stored uncompressed: 512 rows of 64 bytes.
constexpr uint32_t uncompressedTileBytes = 512 * 64;

std::string number(int64_t value) {
    return std::to_string(value);
}

// Reports a difference as a warning, not an error, because the fields passed here do not stop a
// load. Taking both values as 64-bit numbers lets fields of one, two and four bytes share it.
void expectField(Findings& findings, std::size_t at, const char* field, int64_t stored,
                 int64_t written) {
    if (stored == written) return;
    findings.warning(static_cast<int64_t>(at), std::string(field) + " is " + number(stored) +
                                                   "; a writer of this image stores " +
                                                   number(written));
}

// Heights of 512, 513 and 1025 give 1, 2 and 3; nothing gives more. With at most 2 columns, the
// second table count that a writer stores never exceeds 3 * 2 = 6.
int32_t rowFactor(int32_t height) {
    return height <= 512 ? 1 : height <= 1024 ? 2 : 3;
}

// The fields that the loader does not use, against what the saver writes.
void checkUnusedFields(const uint8_t* raw, int32_t width, int32_t height, uint32_t tiles,
                       Findings& findings) {
    // Whether tiles are numbered depends only on their count. It decides two fields below: the
    // tile count byte, which is 0 for unnumbered files, and the table kind.
    const bool numbered = tiles <= static_cast<uint32_t>(g4TileNumberedLimit);
    const int32_t rows = rowFactor(height);
    const int32_t columns = width <= 512 ? 1 : 2;
    expectField(findings, atTileCountByte, "the tile count byte", raw[atTileCountByte],
                numbered ? tiles : 0);
    // The second table follows the tile table directly, at 4 bytes an entry: with the tile table
    // at byte 128, 12 tiles put it at 128 + 48 = 176.
    expectField(findings, atSecondTableOffset, "the second table's offset",
                loadLittle32(raw + atSecondTableOffset), g4TileTableOffset + 4 * tiles);
    // An image 600 wide and 1100 high should have 64 * 3 = 192 here and 64 * 2 = 128 as its width
    // class.
    expectField(findings, atHeightClass, "the height class", loadLittle16(raw + atHeightClass),
                64 * rows);
    expectField(findings, atWidthClass, "the width class", loadLittle16(raw + atWidthClass),
                64 * columns);
    // A count above 6 and a flag other than 0 and 1 are already errors (describeRefusal).
    if (raw[atSecondTableCount] <= g4TileMaxSecondTableCount)
        expectField(findings, atSecondTableCount, "the second table count", raw[atSecondTableCount],
                    rows * columns);
    expectField(findings, atTableKind, "the table kind", raw[atTableKind],
                numbered ? g4TileTableKindNumbered : g4TileTableKindUnnumbered);
    if (loadBig16(raw + atHeaderFlag) == 0)
        expectField(findings, atHeaderFlag, "the header flag", 0, 1);
    // One note covers the whole range, so the loop ends at the first byte that is not zero and the
    // note points there.
    for (int32_t at = g4TileHeaderBytes; at < g4TileTableOffset; ++at) {
        if (raw[at] != 0) {
            findings.note(at, "the reserved header bytes 41 to 127 are not all zero");
            break;
        }
    }
}

// The orientation as fltInfo describes it and fltLoad marks the bitmap: one value.
void checkOrientationMark(const G4TileHeaderValues& header, Findings& findings) {
    // With the mark in place there is nothing to tell. Without it, the warning names the
    // viewPerspective that results, so the reader can compare it with the page.
    if (header.orientationMark == g4TileOrientationMark) return;
    const int32_t view = viewPerspectiveFromFlags(orientationBitOfG4TileHeader(header));
    findings.warning(static_cast<int64_t>(atOrientationMark),
                     "no orientation mark: the filter describes and loads the image as "
                     "viewPerspective " +
                         number(view));
}

// Returns the position from which placeEntries counts the tiles. A stored offset that differs from
// the expected one is still the one returned, with a warning.
uint32_t dataOffsetOf(const uint8_t* raw, uint32_t tiles, Findings& findings) {
    const uint32_t stored = loadBig32(raw + atDataOffset);
    const uint32_t expected = g4TileDataOffset(tiles, raw[atSecondTableCount]);
    // Without a second table the stored offset is not used; the start is computed from the tile
    // count alone.
    if (raw[atSecondTableCount] == 0) {
        findings.note(static_cast<int64_t>(atSecondTableCount),
                      "no second table: the tiles are taken to begin behind the tile table");
        return g4TileDataOffset(tiles, 0);
    }
    if (stored != expected) {
        findings.warning(static_cast<int64_t>(atDataOffset),
                         "the tile data is said to begin at byte " + number(stored) +
                             ", not behind the tables at " + number(expected));
    }
    return stored;
}

// One entry of the tile table, decoded from its 4 bytes: number, flag, and a little-endian length
// of at most 65535. The number takes one byte in the file but is widened here to compare directly
// with the tile count.
struct TableEntry {
    uint32_t tileNumber;
    uint8_t flag;
    uint16_t length;
};

// The table gives no offsets, so each tile begins where the lengths before it end. With data at
// 1000 and lengths 100 and 50, the first three tiles begin at 1000, 1100 and 1150. False means the
// table could not be read to its end.
bool placeEntries(const uint8_t* data, std::size_t size, uint32_t tiles, uint32_t dataOffset,
                  G4TileFileCheck& check, Findings& findings) {
    // The whole table must be present before the loop, which reads entries without testing the
    // size again.
    if (size < g4TileTableOffset + static_cast<std::size_t>(g4TileEntryBytes) * tiles) {
        findings.error(static_cast<int64_t>(size), "the file ends inside the tile table of " +
                                                       number(tiles) +
                                                       " entries; the filter stops (result -7)");
        return false;
    }
    // A slot that no entry fills keeps the length 0, and checkPieces then reports it as a tile
    // without data.
    check.tiles.assign(tiles, CodedPiece{0, 0, false});
    std::vector<bool> filled(tiles, false);
    TileTableWalk walk(tiles);
    int64_t running = 0;
    for (uint32_t position = 0; position < tiles; ++position) {
        const int64_t entryAt = g4TileTableOffset + int64_t{g4TileEntryBytes} * position;
        const uint8_t* bytes = data + entryAt;
        TableEntry entry{bytes[0], bytes[1], loadLittle16(bytes + 2)};
        // An entry with an impossible number ends the reading, so the entries after it are not
        // examined.
        if (entry.tileNumber >= tiles) {
            findings.error(entryAt, "table entry " + number(position) + " names tile " +
                                        number(entry.tileNumber) + " of " + number(tiles) +
                                        "; the filter stops (result -7)");
            return false;
        }
        // Only the exact value g4TileEntryFlagged marks a tile as uncompressed, as the comparison
        // further down shows.
        if (entry.flag != 0 && entry.flag != g4TileEntryFlagged) {
            findings.warning(entryAt + 1, "table entry " + number(position) + " has the flag " +
                                              number(entry.flag) +
                                              ", which is read as a coded tile");
        }
        // The slot comes from the walk and need not equal the entry's position or its number. The
        // walk is asked once for each entry, in table order.
        const uint32_t slot = walk.chooseSlot(position, entry.tileNumber);
        // Two entries can land in one slot. The later one wins, which matches the assignment
        // below.
        if (filled[slot]) {
            findings.warning(entryAt, "table entry " + number(position) +
                                          " replaces the tile already placed in slot " +
                                          number(slot));
        }
        filled[slot] = true;
        check.tiles[slot] =
            CodedPiece{dataOffset + running, entry.length, entry.flag == g4TileEntryFlagged};
        // The length is added even when the tile is replaced later, because its bytes still lie in
        // front of the following tiles.
        running += entry.length;
    }
    return true;
}

// Returns true only if each tile with data lies wholly inside the file and each uncompressed one
// is complete. The loop goes on after an error so that every bad tile is reported.
bool checkPieces(std::size_t size, G4TileFileCheck& check, Findings& findings) {
    bool located = true;
    int64_t end = 0;
    for (std::size_t slot = 0; slot < check.tiles.size(); ++slot) {
        const CodedPiece& piece = check.tiles[slot];
        // An empty tile is skipped before the offset tests, since its offset may equal the file
        // size without harm.
        if (piece.length == 0) {
            findings.note(g4TileTableOffset, "tile " + number(static_cast<int64_t>(slot)) +
                                                 " has no data and loads white");
            continue;
        }
        // The finding's offset is held to the file size, as the piece itself may start beyond the
        // end.
        if (piece.uncompressed && piece.length < uncompressedTileBytes) {
            findings.error(std::min<int64_t>(piece.offset, static_cast<int64_t>(size)),
                           "tile " + number(static_cast<int64_t>(slot)) +
                               " is flagged as uncompressed but holds " + number(piece.length) +
                               " of its 32768 bytes");
            located = false;
        }
        // In a file of 5000 bytes, a tile at 5000 begins beyond the end, while one at 4990 with 20
        // bytes is cut short. One that ends exactly at 5000 fits.
        if (piece.offset >= static_cast<int64_t>(size)) {
            findings.error(static_cast<int64_t>(size),
                           "tile " + number(static_cast<int64_t>(slot)) + " would begin at byte " +
                               number(piece.offset) + ", beyond the end of the file");
            located = false;
        } else if (piece.offset + piece.length > static_cast<int64_t>(size)) {
            findings.error(piece.offset, "tile " + number(static_cast<int64_t>(slot)) + " needs " +
                                             number(piece.length) + " bytes; the file ends first");
            located = false;
        }
        // Slots need not follow the order of the data, so the largest end is kept and not the last
        // one.
        end = std::max(end, piece.offset + piece.length);
    }
    // Surplus bytes are counted only when all tiles were located; otherwise the largest end says
    // nothing reliable about where the data stops.
    if (located && end < static_cast<int64_t>(size)) {
        findings.warning(end,
                         number(static_cast<int64_t>(size) - end) + " bytes follow the last tile");
    }
    return located;
}

// Why the filter's own check refuses a header that parses leniently: each field it tests.
void describeRefusal(const uint8_t* raw, Findings& findings) {
    // Gives each refused field its own error at the byte concerned, so a header with several bad
    // fields lists them all.
    const auto refused = [&](std::size_t at, const std::string& what) {
        findings.error(static_cast<int64_t>(at),
                       what + "; the filter refuses the header (result -9)");
    };
    if (raw[atSecondTableCount] > g4TileMaxSecondTableCount)
        refused(atSecondTableCount,
                "the second table count is " + number(raw[atSecondTableCount]) + ", above 6");
    const uint16_t flag = loadBig16(raw + atHeaderFlag);
    if (flag != 0 && flag != 1) refused(atHeaderFlag, "the header flag is " + number(flag));
    if (raw[atTableKind] != g4TileTableKindNumbered &&
        raw[atTableKind] != g4TileTableKindUnnumbered)
        refused(atTableKind, "the table kind is " + number(raw[atTableKind]) + ", not 4 or 6");
    // The reserved field at 34 is two bytes long, so both are tested.
    for (std::size_t at :
         {atReserved13, atReserved27, atReserved34, atReserved34 + 1, atReserved37, atReserved40}) {
        if (raw[at] != 0) refused(at, "the reserved header byte " + number(at) + " is not 0");
    }
}

// A width recorded rounded down to whole bytes, which the filter reads one byte wider because
// the tables are laid out for it.
void checkRecordedWidth(const uint8_t* raw, int32_t width, Findings& findings) {
    // A recorded 75 stands for 75 * 8 = 600 pixels. If the header was read as 608 wide, the two
    // differ and the warning gives both.
    const int32_t recorded = loadLittle16(raw + atWidth);
    if (recorded * 8 == width) return;
    findings.warning(static_cast<int64_t>(atWidth),
                     "the width is recorded as " + number(recorded) +
                         " bytes, rounded down; the tables are laid out for " + number(width) +
                         " pixels, as the filter reads it");
}

}  // namespace

G4TileFileCheck checkG4TileFile(const uint8_t* data, std::size_t size, Findings& findings) {
    G4TileFileCheck check;
    // The header fields are read from raw without further size tests, so a file shorter than the
    // header must stop here.
    if (size < static_cast<std::size_t>(g4TileTableOffset)) {
        findings.error(static_cast<int64_t>(size), "the file ends inside its 128-byte header");
        return check;
    }
    G4TileHeaderValues header;
    // The lenient reading is tried only after the strict one fails. If it succeeds, the refusal is
    // recorded as errors and the check continues, so that faults in the tables are found too.
    if (parseG4TileHeader(data, &header) != resultSuccess) {
        if (parseG4TileHeaderLeniently(data, &header) != resultSuccess) {
            findings.error(0, "the header is not one of a Group 4 tile file");
            return check;
        }
        describeRefusal(data, findings);
    }
    checkRecordedWidth(data, header.width, findings);
    check.width = header.width;
    check.height = header.height;
    check.resolution = header.resolution;
    // The count follows from the image size, not from the file's own tile count byte, which
    // checkUnusedFields only compares with it.
    const uint32_t tiles = countG4Tiles(check.width, check.height);
    if (loadLittle32(data + atHeaderKind) == g4TileHeaderKindBig) {
        findings.note(0, "the header kind is 1: the resolution is stored big-endian");
    }
    checkUnusedFields(data, check.width, check.height, tiles, findings);
    checkOrientationMark(header, findings);
    // The start of the data must be known before the entries are placed, since their offsets are
    // counted from it.
    const uint32_t dataOffset = dataOffsetOf(data, tiles, findings);
    // After a table that cannot be read, the pieces are not checked and located keeps its initial
    // value.
    if (!placeEntries(data, size, tiles, dataOffset, check, findings)) return check;
    check.located = checkPieces(size, check, findings);
    return check;
}
