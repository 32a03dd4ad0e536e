/*
 * Turns the events of an observed ODA walk into findings and a list of where the tiles lie. The
 * walk reports positions as it sees them; the handlers add shift_, so that members and findings
 * hold offsets in the file. On the way they remember where the [3] element, the end of the tile
 * index, the tile sequence and the tiles are. The call of conclude has to come after the walk,
 * since it decides whether the tiles count as located and only then holds the stated lengths
 * against those places.
 */
#include "check/oda_walk_findings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/byte_order.h"
#include "oda/oda_body_template.h"
#include "oda/oda_profile_scan.h"

namespace {

// As a length byte this value announces no length at all. Larger values give the number of length
// bytes in their low seven bits, smaller ones are the length itself.
constexpr uint8_t indefiniteLength = 0x80;
constexpr int64_t largestTileCount = 65535;

std::string number(int64_t value) {
    return std::to_string(value);
}

std::string hexByte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string tileName(int64_t tile) {
    return "tile " + number(tile);
}

// Where the walk stood when the file ended under it, in the words of a finding.
std::string placeOf(const OdaWalkRefusal& refusal) {
    // The words are made to follow "in", which is why one of them starts with "front of": the
    // finding then reads "the file ends in front of the tile sequence".
    switch (refusal.step) {
        case OdaWalkStep::profile:
            return "the document profile";
        case OdaWalkStep::elements:
            return "the document's elements";
        case OdaWalkStep::rasterElement:
        case OdaWalkStep::rasterSet:
            return "the [3] element";
        case OdaWalkStep::rasterAttributes:
            return "the raster attributes";
        case OdaWalkStep::tileIndex:
            return "the tile index";
        case OdaWalkStep::tileSequence:
            return "front of the tile sequence";
        case OdaWalkStep::tile:
            return "the header of " + tileName(refusal.tile);
        case OdaWalkStep::tileCount:
            break;
    }
    return "the document";
}

}  // namespace

// Keeps a finding's position from 0 to size_, the end of the file included, where a damaged length
// points elsewhere.
int64_t OdaWalkFindings::clamped(int64_t at) const {
    return std::min(std::max<int64_t>(at, 0), size_);
}

// A body that opens with another tag gets only a warning here; whether the walk goes on is not
// decided by this class.
void OdaWalkFindings::profile(int64_t at, uint8_t tag, uint8_t) {
    observed_ = true;
    at += shift_;
    if (tag != odaProfileTag) {
        findings_.warning(
            at, "the body begins with " + hexByte(tag) + " rather than the document profile, 0xA0");
    }
}

void OdaWalkFindings::rasterBlock(int64_t at, const uint8_t* block, int32_t count,
                                  bool shortProfile) {
    observed_ = true;
    rasterAt_ = at + shift_;
    shortProfile_ = shortProfile;
    // The copy is cut to the size of block_. rasterSize and the later checks work from members, so
    // they do not need the caller's buffer again.
    blockCount_ = std::min<int32_t>(count, odaRasterBlockSize);
    std::memcpy(block_, block, static_cast<std::size_t>(blockCount_));
    if (shortProfile && blockCount_ > 0 && block[0] == odaRasterTag) {
        findings_.note(rasterAt_,
                       "the document profile has a short length: the tile sequence is read right "
                       "behind the [3] element's SET");
    }
}

// A negative position means that no anchor was found, and rasterAt_ must be set by then to place
// the warning.
void OdaWalkFindings::anchor(int64_t anchorAt, int64_t) {
    if (anchorAt >= 0) return;
    findings_.warning(clamped(rasterAt_),
                      "no tile index anchor (80 01 00 80 01 00) in the first 184 bytes of the [3] "
                      "element");
}

// Each entry of the tile index is the INTEGER 2 (02 01 02). The filter passes over three bytes
// a tile whatever they hold, so other entries only depart from the layout writers use.
void OdaWalkFindings::checkTileIndexEntries(int64_t entriesAt, int64_t tiles) {
    const int64_t entrySize = static_cast<int64_t>(odaTileIndexEntrySize);
    // Two kinds of departure are counted apart, each with its first entry, so that a long index
    // yields two findings at most. For example 04 01 02 is foreign, while 02 01 05 is an INTEGER
    // with another value.
    int64_t foreign = 0, otherValues = 0, firstForeign = -1, firstOther = -1;
    for (int64_t entry = 0; entry < tiles; ++entry) {
        const int64_t at = entriesAt + entry * entrySize;
        // Entries beyond the end of the file are not read. The first entries remembered below have
        // passed this test, so bytesOf can read them again.
        if (at < 0 || at + entrySize > size_) break;
        const uint8_t* bytes = data_ + at;
        if (std::memcmp(bytes, odaTileIndexEntry, odaTileIndexEntrySize) == 0) continue;
        const bool integer = bytes[0] == odaTileIndexEntry[0] && bytes[1] == odaTileIndexEntry[1];
        // The references choose which pair of counter and first entry this entry updates.
        int64_t& count = integer ? otherValues : foreign;
        int64_t& first = integer ? firstOther : firstForeign;
        if (count++ == 0) first = entry;
    }
    const auto where = [&](int64_t entry) { return entriesAt + entry * entrySize; };
    const auto bytesOf = [&](int64_t entry) {
        const uint8_t* bytes = data_ + where(entry);
        return hexByte(bytes[0]) + " " + hexByte(bytes[1]) + " " + hexByte(bytes[2]);
    };
    const std::string ofAll = " of the " + number(tiles) + " tile index entries ";
    if (foreign != 0) {
        findings_.warning(where(firstForeign),
                          number(foreign) + ofAll + "are no one-byte INTEGER, the first (entry " +
                              number(firstForeign) + ") " + bytesOf(firstForeign) +
                              "; the filter passes over 3 bytes a tile whatever they hold");
    }
    if (otherValues != 0) {
        findings_.note(where(firstOther), number(otherValues) + ofAll +
                                              "hold another value than 2, the first (entry " +
                                              number(firstOther) + ") " + bytesOf(firstOther));
    }
}

// Checks the entries first, then the index's own length. With the length bytes 82 01 2C the index
// says 300 bytes, or 100 entries; for 90 tiles the filter reads 270, which gives the warning.
void OdaWalkFindings::tileIndex(int64_t at, uint8_t lengthByte, int64_t tiles) {
    at += shift_;
    checkTileIndexEntries(at + berHeaderSize(lengthByte), tiles);
    const int32_t lengthBytes = lengthByte & 0x7F;
    // Only the long form with one to four length bytes is compared, and only if those bytes lie in
    // the file.
    if (lengthByte <= indefiniteLength || lengthBytes > 4 || at + 2 + lengthBytes > size_) return;
    const int64_t stated = static_cast<int64_t>(loadBigN(data_ + at + 2, lengthBytes));
    const int64_t indexBytes = tiles * static_cast<int64_t>(odaTileIndexEntrySize);
    if (stated == indexBytes) return;
    findings_.warning(at, "the tile index says " + number(stated) + " bytes (" +
                              number(stated / 3) + " entries) for " + number(tiles) +
                              " tiles; the filter reads " + number(indexBytes) + " bytes");
}

// The position where the search for the sequence began is kept as the end of the tile index;
// checkStatedLengths measures the SET against it.
void OdaWalkFindings::tileSequence(int64_t searchedFrom, int64_t at) {
    indexEnd_ = searchedFrom + shift_;
    sequenceAt_ = at + shift_;
}

// Notes where the tile's code lies, behind its header, and moves tilesEnd_ along. A code that ends
// exactly at the end of the file still fits.
void OdaWalkFindings::tile(int64_t tile, int64_t headerAt, int32_t headerSize, uint32_t length) {
    headerAt += shift_;
    const int64_t dataAt = headerAt + headerSize;
    if (tile == 0) tilesAt_ = headerAt;
    tiles_.push_back(CodedPiece{dataAt, length, false});
    tilesEnd_ = dataAt + length;
    // Only the first tile that runs over is reported. In a file of 1000 bytes, a tile of 25 bytes
    // at 990 gives "needs 25 bytes; the file ends 10 bytes on".
    if (tilePastTheEnd_ || tilesEnd_ <= size_) return;
    tilePastTheEnd_ = true;
    findings_.error(clamped(dataAt), tileName(tile) + " needs " + number(length) +
                                         " bytes; the file ends " + number(size_ - dataAt) +
                                         " bytes on");
}

// Writes at most one error for a refusal. A file that ends early gets its own sentence and
// returns; the other faults only set `why`, and the shared ending below adds what the filter does
// and its result.
void OdaWalkFindings::refused(const OdaWalkRefusal& refusal) {
    observed_ = true;
    refused_ = true;
    const int64_t at = refusal.at + shift_;
    // The position may come from a damaged length, so it is tested against the file before the
    // byte is read; outside the file 0 stands in.
    const uint8_t byte = at >= 0 && at < size_ ? data_[at] : 0;
    std::string why;
    switch (refusal.fault) {
        case OdaWalkFault::endsEarly:
            // The tile whose code runs past the end says so already.
            if (tilePastTheEnd_) return;
            findings_.error(clamped(at), "the file ends in " + placeOf(refusal) +
                                             "; the filter stops there (result " +
                                             number(refusal.result) + ")");
            return;
        case OdaWalkFault::outOfReach:
            why = "a length in " + placeOf(refusal) + " leads outside the file";
            break;
        case OdaWalkFault::tag:
            switch (refusal.step) {
                case OdaWalkStep::elements:
                    why = "an element with the tag " + hexByte(byte) +
                          " where [2] (0xA2) or [3] (0xA3) belongs";
                    break;
                case OdaWalkStep::rasterSet:
                    why = "no SET (0x31) opens the [3] element";
                    break;
                case OdaWalkStep::rasterAttributes:
                    why = "no height (0x81) after the width";
                    break;
                case OdaWalkStep::tileSequence:
                    // The tags allowed here depend on the profile: with a short length only 0x30
                    // is accepted, so the message names just that one.
                    why = "the tile sequence begins with " + hexByte(byte) +
                          (shortProfile_ ? ", not 0x30" : ", not 0x30 or 0x24");
                    break;
                case OdaWalkStep::tile:
                    why = tileName(refusal.tile) + " begins with " + hexByte(byte) + ", not 0x04";
                    break;
                default:
                    why = "the element " + hexByte(byte) +
                          " stands where the [3] element (0xA3) belongs";
            }
            break;
        case OdaWalkFault::lengthForm:
            if (refusal.step == OdaWalkStep::tile) {
                why = tileName(refusal.tile) + " has the length form " + hexByte(byte);
            } else if (refusal.step == OdaWalkStep::elements) {
                why = "an element length form " + hexByte(byte) + " not read";
            } else if (at == 1) {
                // Byte 1 of the file is the length byte of a profile that opens the file at byte
                // 0, and it has a wording of its own.
                why = "the document profile's length is not in the form 0x81 and one byte";
            } else {
                why = "the document profile's length form " + hexByte(byte) + " is not read";
            }
            break;
        case OdaWalkFault::shorterThanHead:
            why = "an element shorter than its head";
            break;
        // The byte behind the tag is shown as the length. A 12 there for 5 tiles reads "holds 12
        // bytes; 5 tiles need 15".
        case OdaWalkFault::lengthDisagrees:
            why = "the tile index holds " + number(at + 1 < size_ ? data_[at + 1] : 0) +
                  " bytes; " + number(refusal.tiles) + " tiles need " +
                  number(refusal.tiles * static_cast<int64_t>(odaTileIndexEntrySize));
            break;
        case OdaWalkFault::notClosed:
            why = "the tile index of indefinite length is not closed by two zero bytes after its " +
                  number(refusal.tiles) + " entries";
            break;
        case OdaWalkFault::onlyZeros:
            why = "128 zero bytes where the tile sequence belongs";
            break;
        case OdaWalkFault::noImageSize:
            why = "the raster attributes give no image size";
            break;
        case OdaWalkFault::tooManyTiles:
            why = number(refusal.tiles) + " tiles are more than " + number(largestTileCount);
            break;
    }
    // A failed read means that the filter ran out of data, while other results mean that it turned
    // the body down.
    const std::string stops = refusal.result == resultReadFailed ? "; the filter stops there"
                                                                 : "; the filter refuses the body";
    findings_.error(clamped(at), why + stops + " (result " + number(refusal.result) + ")");
}

// The length that an element header at `at` states, or -1 for the indefinite form, a form of
// more than four length bytes or a header beyond the data.
int64_t OdaWalkFindings::statedLengthAt(int64_t at) const {
    if (at < 0 || at + 2 > size_) return -1;
    const uint8_t* head = data_ + at;
    // Below 0x80 the byte is the length itself. Otherwise its low bits count the length bytes that
    // follow: 82 01 2C states 300.
    if (head[1] < 0x80) return head[1];
    const int32_t lengthBytes = head[1] & 0x7F;
    if (lengthBytes == 0 || lengthBytes > 4 || at + 2 + lengthBytes > size_) return -1;
    return static_cast<int64_t>(loadBigN(head + 2, lengthBytes));
}

// Zero bytes at the end of an element's contents close elements of indefinite length, so a
// stated end may lie anywhere from `end` to the first byte behind it that is not zero.
bool OdaWalkFindings::endsAt(int64_t statedEnd, int64_t end) const {
    // With contents that end at 500, a stated end of 504 passes if bytes 500 to 503 are all zero.
    // A stated end of 499 fails at once, as it would cut the contents off.
    if (statedEnd < end) return false;
    for (int64_t at = end; at < statedEnd; ++at)
        if (at >= size_ || data_[at] != 0) return false;
    return true;
}

// Needs at least one tile, and tilesEnd_ within the file; conclude sees to both. A negative length
// means that none is known, and the comparison is left out.
void OdaWalkFindings::checkWhatFollows(int64_t statedLength) {
    const int64_t walked = tilesEnd_ - tilesAt_;
    if (statedLength >= 0 && statedLength != walked) {
        findings_.warning(tilesAt_, "the tile sequence says " + number(statedLength) +
                                        " bytes; its tiles take " + number(walked));
    }
    const int64_t following = size_ - tilesEnd_;
    int64_t zeros = 0;
    while (zeros < following && data_[tilesEnd_ + zeros] == 0) ++zeros;
    // Zeros that run to the end of the file pass without a word. Once another byte turns up, all
    // the following bytes are counted, the leading zeros among them.
    if (following > zeros)
        findings_.warning(tilesEnd_, number(following) + " bytes follow the last tile");
}

// The lengths that the [3] element and the SET that opens it state, against where their
// contents end: the [3] element behind the last tile, the SET behind the tile index. The
// filter does not read them, but a reader that follows the lengths does.
void OdaWalkFindings::checkStatedLengths() {
    if (rasterAt_ < 0 || rasterAt_ + 2 > size_) return;
    const int64_t rasterLength = statedLengthAt(rasterAt_);
    // The SET begins right behind the header of the [3] element, whose size depends on its length
    // byte. Both stated lengths count from behind their own header.
    const int64_t setAt = rasterAt_ + berHeaderSize(data_[rasterAt_ + 1]);
    if (rasterLength >= 0 && !endsAt(setAt + rasterLength, tilesEnd_)) {
        findings_.warning(rasterAt_ + 1, "the [3] element says " + number(rasterLength) +
                                             " bytes; from byte " + number(setAt) +
                                             " to the end of the last tile are " +
                                             number(tilesEnd_ - setAt));
    }
    // Without a SET here there is no length to hold against the end of the tile index, so the
    // check stops.
    if (setAt + 2 > size_ || data_[setAt] != odaSetTag) {
        findings_.warning(clamped(setAt), "the [3] element does not open with a SET (0x31)");
        return;
    }
    const int64_t setLength = statedLengthAt(setAt);
    const int64_t setContentsAt = setAt + berHeaderSize(data_[setAt + 1]);
    if (setLength >= 0 && !endsAt(setContentsAt + setLength, indexEnd_)) {
        findings_.warning(setAt + 1, "the SET that opens the [3] element says " +
                                         number(setLength) + " bytes; from byte " +
                                         number(setContentsAt) +
                                         " to the end of the tile index are " +
                                         number(indexEnd_ - setContentsAt));
    }
}

// Located means that the walk was observed, that it succeeded and that no tile ran past the end.
// The stated lengths are compared only then, because after a broken walk the remembered places
// prove nothing.
void OdaWalkFindings::conclude(ResultCode result) {
    located_ = observed_ && result == resultSuccess && !tilePastTheEnd_;
    if (!located_ || tiles_.empty()) return;
    // With a short profile only the bytes behind the last tile are checked; no stated length is
    // compared.
    if (shortProfile_) {
        checkWhatFollows(-1);
        return;
    }
    // The tile sequence's own length, where it is stated in the long form.
    int64_t statedLength = -1;
    if (sequenceAt_ >= 0 && sequenceAt_ + 2 <= size_) {
        const uint8_t lengthByte = data_[sequenceAt_ + 1];
        const int32_t lengthBytes = lengthByte & 0x7F;
        // A length in the short or the indefinite form leaves statedLength at -1, and
        // checkWhatFollows then skips the comparison.
        if (lengthByte > indefiniteLength && lengthBytes <= 4 &&
            sequenceAt_ + 2 + lengthBytes <= size_)
            statedLength = static_cast<int64_t>(loadBigN(data_ + sequenceAt_ + 2, lengthBytes));
    }
    checkWhatFollows(statedLength);
    checkStatedLengths();
}

// Gives false if no raster block was seen. It reads only the copied block, so it can be asked
// before conclude.
bool OdaWalkFindings::rasterSize(int32_t* width, int32_t* height) const {
    return blockCount_ > 0 && readOdaRasterSize(block_, blockCount_, width, height);
}
