// One page on its way from a reader to a writer: its size, resolution, orientation and records,
// and its pixels either still as Group 4 code (one stream, or 512 x 512 tiles) or decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/coded_piece.h"

namespace cals::exports {

constexpr int32_t tileSize = 512;
constexpr std::size_t tileRowBytes = tileSize / 8;
constexpr std::size_t uncompressedTileBytes = tileRowBytes * tileSize;

// A keyword and its value, as a CALS header or a TIFF tag held them.
struct Record {
    std::string keyword;
    std::string value;
};

// A span of coded bytes inside the bytes that the page holds on to.
using CodedPiece = ::CodedBytes;

enum class PageCoding {
    stream,  // one Group 4 stream of the whole page
    tiles,   // one Group 4 stream per 512 x 512 tile, across then down
    pixels,  // decoded rows
};

// A descriptive TIFF tag kept from one TIFF to another.
struct TextTag {
    uint32_t tag = 0;
    std::string value;
};

// What a salvage of damaged coded data could not keep; `damaged` false for a whole page.
struct Losses {
    bool damaged = false;
    int32_t rowsKept = 0;   // one stream: the rows before it breaks; the rest is white
    int32_t tilesKept = 0;  // tiles: those that decode; the others are white
    int32_t tilesTotal = 0;
    std::string description;  // where the data broke and what was lost, in words
};

// Something a write could not carry of a page: a cals_export_note_kind and its words.
struct PageNote {
    int32_t kind = 0;
    std::string text;
};

struct Page {
    // Where the page came from: 50, 129 or 130, CALS_EXPORT_TIFF or CALS_EXPORT_PDF; 0 for
    // pixels given by the caller.
    int32_t sourceFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xDpi = 0;  // 0: not known
    int32_t yDpi = 0;
    int32_t viewPerspective = 0;
    std::vector<Record> records;  // the CALS text records, in file order
    std::vector<TextTag> tiffTags;
    Losses losses;
    std::vector<PageNote> notes;  // what the last write of the page could not carry

    PageCoding coding = PageCoding::pixels;
    std::vector<CodedPiece> pieces;               // stream: one; tiles: one per tile
    std::shared_ptr<const void> codedBytesOwner;  // keeps the pieces' bytes alive

    std::vector<uint8_t> pixels;  // rows of `stride` bytes, 1 = black, top row first
    std::size_t stride = 0;

    int32_t tilesAcross() const { return (width + tileSize - 1) / tileSize; }
    int32_t tilesDown() const { return (height + tileSize - 1) / tileSize; }
    std::size_t rowBytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
};

// The value of `keyword` among `records`, or null.
inline const std::string* findRecord(const std::vector<Record>& records,
                                     const std::string& keyword) {
    for (const Record& record : records) {
        if (record.keyword == keyword) return &record.value;
    }
    return nullptr;
}

}  // namespace cals::exports
