#include "check/oda_body_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/byte_order.h"
#include "host/records.h"
#include "oda/oda_body_template.h"
#include "oda/oda_element_walk.h"

namespace {

constexpr int64_t largestTileCount = 65535;
constexpr int32_t tileSequenceLookAhead = 128;
constexpr uint8_t indefiniteLength = 0x80;

std::string hexByte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// The body as the loader reads it: a position and the bytes that are there.
class BodyReader {
  public:
    BodyReader(const uint8_t* data, std::size_t size, Findings& findings)
        : data_(data), size_(static_cast<int64_t>(size)), findings_(findings) {}

    int64_t position = 0;

    // The bytes available at the position, at most `wanted`.
    int64_t available(int64_t wanted) const {
        if (position < 0 || position >= size_) return 0;
        return std::min(wanted, size_ - position);
    }
    const uint8_t* at() const { return data_ + position; }
    // The bytes from `offset`, which must lie within the data.
    const uint8_t* bytesAt(int64_t offset) const { return data_ + offset; }
    int64_t size() const { return size_; }

    bool endsEarly(const std::string& what) {
        findings_.error(std::min(position, size_),
                        "the file ends in " + what + "; the filter stops there (result -7)");
        return false;
    }
    bool refuses(int64_t offset, const std::string& what) {
        findings_.error(offset, what + "; the filter refuses the body (result -9)");
        return false;
    }
    Findings& findings() { return findings_; }

  private:
    const uint8_t* data_;
    int64_t size_;
    Findings& findings_;
};

// The document profile at the start of a Type 2 body.
bool passOverProfile(BodyReader& reader, bool* shortProfile) {
    if (reader.available(odaElementHeadSize) < odaElementHeadSize)
        return reader.endsEarly("the document profile");
    const uint8_t* head = reader.at();
    if (head[0] != odaProfileTag) {
        reader.findings().warning(reader.position, "the body begins with " + hexByte(head[0]) +
                                                       " rather than the document profile, 0xA0");
    }
    uint8_t lengthByte = head[1];
    *shortProfile = lengthByte < 0x80;
    if (*shortProfile) {
        reader.position += 2 + lengthByte;
        return true;
    }
    int lengthBytes = lengthByte & 0x7F;
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4)
        return reader.refuses(reader.position + 1, "the document profile's length form " +
                                                       hexByte(lengthByte) + " is not read");
    reader.position += 2 + lengthBytes + loadBigN(head + 2, lengthBytes);
    return true;
}

// Up to five [2] elements, then the [3] element.
bool walkToRasterElement(BodyReader& reader) {
    for (int32_t element = 0; element < odaWalkedElementLimit; ++element) {
        if (reader.available(odaElementHeadSize) < odaElementHeadSize)
            return reader.endsEarly("the document's elements");
        const uint8_t* head = reader.at();
        if (head[0] == odaRasterTag) return true;
        if (head[0] != odaAttributesTag)
            return reader.refuses(reader.position, "an element with the tag " + hexByte(head[0]) +
                                                       " where [2] (0xA2) or [3] (0xA3) belongs");
        int64_t rest = 0;
        if (restOfWalkedElement(head, &rest) != resultSuccess)
            return reader.refuses(reader.position + 1,
                                  "an element length form " + hexByte(head[1]) + " not read");
        reader.position += odaElementHeadSize + rest;
        if (reader.position < 0) return reader.refuses(0, "an element shorter than its head");
    }
    return true;
}

struct RasterBlock {
    int64_t start;
    int64_t count;
};

bool readRasterBlock(BodyReader& reader, RasterBlock* block) {
    block->start = reader.position;
    block->count = reader.available(odaRasterBlockSize);
    if (block->count < 1) return reader.endsEarly("the [3] element");
    if (reader.at()[0] != odaRasterTag)
        return reader.refuses(reader.position, "the element " + hexByte(reader.at()[0]) +
                                                   " stands where the [3] element (0xA3) belongs");
    return true;
}

// The short-profile layout: the tile sequence follows the SET that opens the [3] element.
bool passOverShortProfileSet(BodyReader& reader, const RasterBlock& block) {
    const uint8_t* bytes = reader.at();
    reader.findings().note(block.start,
                           "the document profile has a short length: the tile "
                           "sequence is read right behind the [3] element's SET");
    int32_t count = static_cast<int32_t>(block.count);
    if (count < 2) return reader.endsEarly("the [3] element");
    int32_t lengthBytes = bytes[1] & 0x7F;
    if (lengthBytes == 1 || lengthBytes == 2 || lengthBytes == 4) {
        int32_t setAt = 2 + lengthBytes;
        if (setAt + 1 >= count) return reader.endsEarly("the [3] element");
        if (bytes[setAt] != odaSetTag)
            return reader.refuses(block.start + setAt, "no SET (0x31) opens the [3] element");
        reader.position = block.start + setAt + 2 + bytes[setAt + 1];
    } else {
        reader.position = block.start + count;
    }
    if (reader.available(odaElementHeaderSize) < static_cast<int64_t>(odaElementHeaderSize))
        return reader.endsEarly("the tile sequence header");
    if (reader.at()[0] != odaTileSequenceTag)
        return reader.refuses(reader.position, "the tile sequence begins with " +
                                                   hexByte(reader.at()[0]) + ", not 0x30");
    reader.position += berHeaderSize(reader.at()[1]);
    return true;
}

// Finds the anchor pattern in front of the tile index. For the document alone, reads the
// image size on the way as the profile scan does.
struct AnchorScan {
    bool readSize = false;
    int32_t width = 0, height = 0;
};

bool scanForAnchor(BodyReader& reader, const RasterBlock& block, AnchorScan& scan) {
    const uint8_t* bytes = reader.at();
    int32_t count = static_cast<int32_t>(block.count);
    bool rasterSeen = false, tilingSeen = false;
    for (int32_t at = 0; at < odaAnchorScanPositions && at < count; ++at) {
        if (bytes[at] == odaAttributesTag && (at > 0 || !scan.readSize)) rasterSeen = true;
        if (bytes[at] == odaTilingTag || (scan.readSize && bytes[at] == odaOrientationTag))
            tilingSeen = true;
        if (scan.readSize && rasterSeen && bytes[at] == 0x80 && at + 1 < count &&
            (bytes[at + 1] == 2 || bytes[at + 1] == 4)) {
            int32_t widthBytes = bytes[at + 1];
            int32_t heightAt = at + 2 + widthBytes;
            if (heightAt + 2 >= count) return reader.endsEarly("the raster attributes");
            if (bytes[heightAt] != 0x81)
                return reader.refuses(block.start + heightAt, "no height (0x81) after the width");
            int32_t heightBytes = bytes[heightAt + 1] == 2 ? 2 : 4;
            if (heightAt + 2 + heightBytes > count) return reader.endsEarly("the image size");
            scan.width = static_cast<int32_t>(loadBigN(bytes + at + 2, widthBytes));
            scan.height = static_cast<int32_t>(loadBigN(bytes + heightAt + 2, heightBytes));
        }
        if (rasterSeen && tilingSeen && anchorAt(bytes, count, at)) {
            reader.position = block.start + tileIndexOffsetAfterAnchor(bytes, count, at);
            return true;
        }
    }
    reader.findings().warning(block.start,
                              "no tile index anchor (80 01 00 80 01 00) in the "
                              "first 184 bytes of the [3] element");
    if (scan.readSize && count < odaRasterBlockSize) return reader.endsEarly("the [3] element");
    reader.position = block.start + count;
    return true;
}

std::string entryBytes(const uint8_t* entry) {
    return hexByte(entry[0]) + " " + hexByte(entry[1]) + " " + hexByte(entry[2]);
}

// Each entry of the tile index is the INTEGER 2 (02 01 02). The filter passes over three bytes
// a tile whatever they hold, so other entries only depart from the layout writers use.
void checkTileIndexEntries(BodyReader& reader, int64_t entriesAt, int64_t tiles) {
    const int64_t entrySize = static_cast<int64_t>(odaTileIndexEntrySize);
    int64_t foreign = 0, otherValues = 0, firstForeign = -1, firstOther = -1;
    for (int64_t entry = 0; entry < tiles; ++entry) {
        const int64_t at = entriesAt + entry * entrySize;
        if (at < 0 || at + entrySize > reader.size()) break;
        const uint8_t* bytes = reader.bytesAt(at);
        if (std::memcmp(bytes, odaTileIndexEntry, odaTileIndexEntrySize) == 0) continue;
        const bool integer = bytes[0] == odaTileIndexEntry[0] && bytes[1] == odaTileIndexEntry[1];
        int64_t& count = integer ? otherValues : foreign;
        int64_t& first = integer ? firstOther : firstForeign;
        if (count++ == 0) first = entry;
    }
    const auto where = [&](int64_t entry) { return entriesAt + entry * entrySize; };
    const auto bytesOf = [&](int64_t entry) { return entryBytes(reader.bytesAt(where(entry))); };
    if (foreign != 0) {
        reader.findings().warning(
            where(firstForeign),
            std::to_string(foreign) + " of the " + std::to_string(tiles) +
                " tile index entries are no one-byte INTEGER, the first (entry " +
                std::to_string(firstForeign) + ") " + bytesOf(firstForeign) +
                "; the filter passes over 3 bytes a tile whatever they hold");
    }
    if (otherValues != 0) {
        reader.findings().note(where(firstOther),
                               std::to_string(otherValues) + " of the " + std::to_string(tiles) +
                                   " tile index entries hold another value than 2, the first "
                                   "(entry " +
                                   std::to_string(firstOther) + ") " + bytesOf(firstOther));
    }
}

bool passOverTileIndex(BodyReader& reader, int64_t tiles) {
    const int64_t indexBytes = tiles * static_cast<int64_t>(odaTileIndexEntrySize);
    const int64_t indexAt = reader.position;
    if (reader.available(2) < 2) return reader.endsEarly("the tile index");
    const uint8_t lengthByte = reader.at()[1];
    checkTileIndexEntries(reader, indexAt + berHeaderSize(lengthByte), tiles);
    if (lengthByte == indefiniteLength) {
        reader.position += 2 + indexBytes;
        if (reader.available(2) < 2) return reader.endsEarly("the tile index");
        if (reader.at()[0] != 0 || reader.at()[1] != 0)
            return reader.refuses(reader.position,
                                  "the tile index of indefinite length is not "
                                  "closed by two zero bytes after its " +
                                      std::to_string(tiles) + " entries");
        reader.position += 2;
        return true;
    }
    if (lengthByte > indefiniteLength) {
        int32_t lengthBytes = lengthByte & 0x7F;
        if (reader.available(2 + lengthBytes) < 2 + lengthBytes)
            return reader.endsEarly("the tile index");
        if (lengthBytes <= 4) {
            int64_t stated = loadBigN(reader.at() + 2, lengthBytes);
            if (stated != indexBytes) {
                reader.findings().warning(indexAt, "the tile index says " + std::to_string(stated) +
                                                       " bytes (" + std::to_string(stated / 3) +
                                                       " entries) for " + std::to_string(tiles) +
                                                       " tiles; the filter reads " +
                                                       std::to_string(indexBytes) + " bytes");
            }
        }
        reader.position += 2 + lengthBytes + indexBytes;
        return true;
    }
    if (lengthByte != indexBytes)
        return reader.refuses(indexAt, "the tile index holds " + std::to_string(lengthByte) +
                                           " bytes; " + std::to_string(tiles) + " tiles need " +
                                           std::to_string(indexBytes));
    reader.position += 2 + indexBytes;
    return true;
}

bool passToTileSequence(BodyReader& reader, int64_t* statedLength) {
    int64_t count = reader.available(tileSequenceLookAhead);
    const uint8_t* window = reader.at();
    int64_t tagAt = 0;
    while (tagAt < count && window[tagAt] == 0) ++tagAt;
    if (tagAt == count) {
        if (count == tileSequenceLookAhead)
            return reader.refuses(reader.position,
                                  "128 zero bytes where the tile sequence belongs");
        return reader.endsEarly("front of the tile sequence");
    }
    if (window[tagAt] != odaTileSequenceTag && window[tagAt] != odaTileSequenceOtherTag)
        return reader.refuses(
            reader.position + tagAt,
            "the tile sequence begins with " + hexByte(window[tagAt]) + ", not 0x30 or 0x24");
    reader.position += tagAt;
    if (reader.available(2) < 2) return reader.endsEarly("the tile sequence header");
    const uint8_t lengthByte = reader.at()[1];
    const int32_t headerSize = berHeaderSize(lengthByte);
    *statedLength = -1;
    int32_t lengthBytes = lengthByte & 0x7F;
    if (lengthByte > 0x80 && lengthBytes <= 4 && reader.available(headerSize) >= headerSize)
        *statedLength = loadBigN(reader.at() + 2, lengthBytes);
    reader.position += headerSize;
    return true;
}

bool readTileHeader(BodyReader& reader, int64_t tile, int32_t* headerSize, uint32_t* length) {
    int64_t count = reader.available(odaElementHeadSize);
    if (count < 2) return reader.endsEarly("front of tile " + std::to_string(tile));
    const uint8_t* head = reader.at();
    if (head[0] != odaTileTag)
        return reader.refuses(reader.position, "tile " + std::to_string(tile) + " begins with " +
                                                   hexByte(head[0]) + ", not 0x04");
    switch (head[1]) {
        case 0x81:
            *headerSize = 3;
            break;
        case 0x82:
            *headerSize = 4;
            break;
        case 0x84:
            *headerSize = 6;
            break;
        default:
            if (head[1] >= 0x80)
                return reader.refuses(
                    reader.position + 1,
                    "tile " + std::to_string(tile) + " has the length form " + hexByte(head[1]));
            *headerSize = 2;
            *length = head[1];
    }
    if (count < *headerSize) return reader.endsEarly("the header of tile " + std::to_string(tile));
    if (*headerSize > 2) *length = loadBigN(head + 2, *headerSize - 2);
    return true;
}

bool walkTiles(BodyReader& reader, int64_t tiles, OdaBodyCheck& check) {
    const int64_t sequenceStart = reader.position;
    for (int64_t tile = 0; tile < tiles; ++tile) {
        int32_t headerSize = 0;
        uint32_t length = 0;
        if (!readTileHeader(reader, tile, &headerSize, &length)) return false;
        int64_t dataAt = reader.position + headerSize;
        if (dataAt - sequenceStart + length > UINT32_MAX)
            return reader.endsEarly("tile " + std::to_string(tile));
        if (dataAt + length > reader.size()) {
            reader.findings().error(dataAt, "tile " + std::to_string(tile) + " needs " +
                                                std::to_string(length) + " bytes; the file ends " +
                                                std::to_string(reader.size() - dataAt) +
                                                " bytes on");
            return false;
        }
        check.tiles.push_back(CodedPiece{dataAt, length});
        reader.position = dataAt + length;
    }
    return true;
}

void checkWhatFollows(BodyReader& reader, int64_t sequenceStart, int64_t statedLength) {
    const int64_t walked = reader.position - sequenceStart;
    if (statedLength >= 0 && statedLength != walked) {
        reader.findings().warning(sequenceStart,
                                  "the tile sequence says " + std::to_string(statedLength) +
                                      " bytes; its tiles take " + std::to_string(walked));
    }
    int64_t following = reader.size() - reader.position;
    int64_t zeros = 0;
    while (zeros < following && reader.at()[zeros] == 0) ++zeros;
    if (following > zeros) {
        reader.findings().warning(reader.position,
                                  std::to_string(following) + " bytes follow the last tile");
    }
}

// The length that an element header at `at` states, or -1 for the indefinite form, a form of
// more than four length bytes or a header beyond the data.
int64_t statedLengthAt(BodyReader& reader, int64_t at) {
    if (at < 0 || at + 2 > reader.size()) return -1;
    const uint8_t* head = reader.bytesAt(at);
    if (head[1] < 0x80) return head[1];
    const int32_t lengthBytes = head[1] & 0x7F;
    if (lengthBytes == 0 || lengthBytes > 4 || at + 2 + lengthBytes > reader.size()) return -1;
    return loadBigN(head + 2, lengthBytes);
}

// Where the walk passed on the way from the [3] element to the end of the last tile.
struct BodyLandmarks {
    int64_t rasterAt = 0;  // the [3] element's tag
    int64_t indexEnd = 0;  // behind the tile index (and its end-of-contents)
    int64_t tilesEnd = 0;  // behind the last tile
};

// Zero bytes at the end of an element's contents close elements of indefinite length, so a
// stated end may lie anywhere from `end` to the first byte behind it that is not zero.
bool endsAt(BodyReader& reader, int64_t statedEnd, int64_t end) {
    if (statedEnd < end) return false;
    for (int64_t at = end; at < statedEnd; ++at)
        if (at >= reader.size() || reader.bytesAt(at)[0] != 0) return false;
    return true;
}

// The lengths that the [3] element and the SET that opens it state, against where their
// contents end: the [3] element behind the last tile, the SET behind the tile index. The
// filter does not read them, but a reader that follows the lengths does.
void checkStatedLengths(BodyReader& reader, const BodyLandmarks& marks) {
    const int64_t rasterLength = statedLengthAt(reader, marks.rasterAt);
    const int64_t setAt = marks.rasterAt + berHeaderSize(reader.bytesAt(marks.rasterAt)[1]);
    if (rasterLength >= 0 && !endsAt(reader, setAt + rasterLength, marks.tilesEnd)) {
        reader.findings().warning(marks.rasterAt + 1,
                                  "the [3] element says " + std::to_string(rasterLength) +
                                      " bytes; from byte " + std::to_string(setAt) +
                                      " to the end of the last tile are " +
                                      std::to_string(marks.tilesEnd - setAt));
    }
    if (setAt + 2 > reader.size() || reader.bytesAt(setAt)[0] != odaSetTag) {
        reader.findings().warning(setAt, "the [3] element does not open with a SET (0x31)");
        return;
    }
    const int64_t setLength = statedLengthAt(reader, setAt);
    const int64_t setContentsAt = setAt + berHeaderSize(reader.bytesAt(setAt)[1]);
    if (setLength >= 0 && !endsAt(reader, setContentsAt + setLength, marks.indexEnd)) {
        reader.findings().warning(setAt + 1, "the SET that opens the [3] element says " +
                                                 std::to_string(setLength) + " bytes; from byte " +
                                                 std::to_string(setContentsAt) +
                                                 " to the end of the tile index are " +
                                                 std::to_string(marks.indexEnd - setContentsAt));
    }
}

bool walkTileIndexAndTiles(BodyReader& reader, int64_t tiles, int64_t rasterAt,
                           OdaBodyCheck& check) {
    BodyLandmarks marks;
    marks.rasterAt = rasterAt;
    if (!passOverTileIndex(reader, tiles)) return false;
    marks.indexEnd = reader.position;
    int64_t statedLength = -1;
    if (!passToTileSequence(reader, &statedLength)) return false;
    const int64_t sequenceStart = reader.position;
    if (!walkTiles(reader, tiles, check)) return false;
    marks.tilesEnd = reader.position;
    checkWhatFollows(reader, sequenceStart, statedLength);
    checkStatedLengths(reader, marks);
    return true;
}

bool countTheTiles(BodyReader& reader, int32_t width, int32_t height, int64_t* tiles) {
    *tiles = ::countTiles(width, height);
    if (width <= 0 || height <= 0) return false;
    if (*tiles > largestTileCount)
        return reader.refuses(0, std::to_string(*tiles) + " tiles are more than 65535");
    return true;
}

}  // namespace

OdaBodyCheck checkOdaBody(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t width,
                          int32_t height, Findings& findings) {
    OdaBodyCheck check;
    BodyReader reader(data, size, findings);
    reader.position = bodyOffset;
    int64_t tiles = 0;
    if (!countTheTiles(reader, width, height, &tiles)) return check;
    bool shortProfile = false;
    if (!passOverProfile(reader, &shortProfile) || !walkToRasterElement(reader)) return check;
    RasterBlock block{};
    if (!readRasterBlock(reader, &block)) return check;
    if (shortProfile) {
        if (!passOverShortProfileSet(reader, block)) return check;
        const int64_t sequenceStart = reader.position;
        if (!walkTiles(reader, tiles, check)) return check;
        checkWhatFollows(reader, sequenceStart, -1);
    } else {
        AnchorScan scan;
        if (!scanForAnchor(reader, block, scan)) return check;
        if (!walkTileIndexAndTiles(reader, tiles, block.start, check)) return check;
    }
    check.width = width;
    check.height = height;
    check.located = true;
    return check;
}

bool findOdaImageSize(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t* width,
                      int32_t* height) {
    Findings unused;
    BodyReader reader(data, size, unused);
    reader.position = bodyOffset;
    bool shortProfile = false;
    RasterBlock block{};
    if (!passOverProfile(reader, &shortProfile) || !walkToRasterElement(reader) ||
        !readRasterBlock(reader, &block)) {
        return false;
    }
    // The first size behind the raster attributes' tag: 80, 2 or 4 width bytes, 81, the height.
    const uint8_t* bytes = reader.at();
    const int32_t count = static_cast<int32_t>(block.count);
    bool rasterSeen = false;
    for (int32_t at = 1; at + 1 < count && at < odaAnchorScanPositions; ++at) {
        if (bytes[at] == odaAttributesTag) rasterSeen = true;
        if (!rasterSeen || bytes[at] != 0x80 || (bytes[at + 1] != 2 && bytes[at + 1] != 4))
            continue;
        const int32_t heightAt = at + 2 + bytes[at + 1];
        if (heightAt + 2 >= count || bytes[heightAt] != 0x81) continue;
        const int32_t heightBytes = bytes[heightAt + 1];
        if ((heightBytes != 2 && heightBytes != 4) || heightAt + 2 + heightBytes > count) continue;
        *width = static_cast<int32_t>(loadBigN(bytes + at + 2, bytes[at + 1]));
        *height = static_cast<int32_t>(loadBigN(bytes + heightAt + 2, heightBytes));
        return *width > 0 && *height > 0;
    }
    return false;
}

OdaBodyCheck checkOdaDocumentAlone(const uint8_t* data, std::size_t size, Findings& findings) {
    OdaBodyCheck check;
    BodyReader reader(data, size, findings);
    if (reader.available(odaElementHeadSize) < odaElementHeadSize) {
        reader.endsEarly("the document profile");
        return check;
    }
    if (data[1] != 0x81) {
        reader.refuses(1, "the document profile's length is not in the form 0x81 and one byte");
        return check;
    }
    reader.position = data[2] + 3;
    if (!walkToRasterElement(reader)) return check;
    RasterBlock block{};
    if (!readRasterBlock(reader, &block)) return check;
    AnchorScan scan;
    scan.readSize = true;
    if (!scanForAnchor(reader, block, scan)) return check;
    if (scan.width <= 0 || scan.height <= 0) {
        reader.refuses(block.start, "the raster attributes give no image size");
        return check;
    }
    int64_t tiles = 0;
    if (!countTheTiles(reader, scan.width, scan.height, &tiles)) return check;
    if (!walkTileIndexAndTiles(reader, tiles, block.start, check)) return check;
    check.width = scan.width;
    check.height = scan.height;
    check.located = true;
    return check;
}
