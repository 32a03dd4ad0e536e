/*
 * Describes, locates, saves and reads the header text of a file through a byte stream. Describing
 * and locating share the same identification, then branch on the tile file flag before the kind;
 * locating goes on to record where the coded data lies, without decoding it here. Saving chooses a
 * saver by the request's format and passes the caller's coder on to it.
 */
#include "dispatch/formats.h"

#include "cals/cals_header_reader.h"
#include "cals/cals_header_records.h"
#include "dispatch/cals_type1_saver.h"
#include "dispatch/file_description.h"
#include "dispatch/file_identification.h"
#include "g4tile/g4tile_locate.h"
#include "g4tile/g4tile_saver.h"
#include "oda/cals_tiled_locate.h"
#include "oda/cals_tiled_saver.h"

namespace cals {

namespace {

bool holdsTextHeader(const FileIdentity& identity) {
    // The flag must be tested first: identifyFile returns without setting the kind when it finds a
    // tile file.
    return !identity.g4TileFile && identity.kind != calsKindOdaAlone;
}

bool isDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One record: its text ends at a zero byte or the record's end, padding blanks excluded; the
// keyword runs to the first colon, the value begins behind it and its blanks.
bool splitRecord(const char* record, TextRecord* split) {
    std::size_t end = 0;
    while (end < static_cast<std::size_t>(calsRecordSize) && record[end] != '\0') ++end;
    while (end > 0 && isDelimiter(record[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && isDelimiter(record[begin])) ++begin;
    if (begin == end) return false;
    // For "doc id : x" the colon is at 7; stepping back over the blank ends the keyword at 6, and
    // the value starts at 9, giving "doc id" and "x". A record that starts with a colon gives an
    // empty keyword and is still kept.
    std::size_t colon = begin;
    while (colon < end && record[colon] != ':') ++colon;
    std::size_t keywordEnd = colon;
    while (keywordEnd > begin && isDelimiter(record[keywordEnd - 1])) --keywordEnd;
    std::size_t valueBegin = colon < end ? colon + 1 : end;
    while (valueBegin < end && isDelimiter(record[valueBegin])) ++valueBegin;
    split->first.assign(record + begin, keywordEnd - begin);
    split->second.assign(record + valueBegin, end - valueBegin);
    return true;
}

}  // namespace

ResultCode describeFile(ByteStream& in, FileInfo* info, bool* textHeader) {
    // identifyFile reads the tile file header from the current position, so the stream has to be
    // put at the start here.
    in.seek(0, seekFromStart);
    FileIdentity identity;
    ResultCode result = identifyFile(in, &identity);
    if (result != resultSuccess) return result;
    // Written before the size is checked, so the caller learns it even when the description is
    // refused; a failed identification leaves it alone.
    if (textHeader) *textHeader = holdsTextHeader(identity);
    if (identity.g4TileFile) return describeG4TileFile(identity.g4TileHeader, info);
    return describeCalsFile(identity.descriptor, identity.kind, info);
}

ResultCode locateFile(ByteStream& in, CodedLayout* layout, OdaWalkObserver* observer) {
    // Unlike describeFile this does not seek: the caller must pass the stream at its start.
    FileIdentity identity;
    ResultCode result = identifyFile(in, &identity, observer);
    if (result != resultSuccess) return result;
    layout->textHeader = holdsTextHeader(identity);
    if (identity.g4TileFile) {
        // The outcome is stored rather than returned, so a size that cannot be described does not
        // stop the locating.
        layout->description = describeG4TileFile(identity.g4TileHeader, &layout->info);
        layout->format = formatG4TileFile;
        layout->tiled = true;
        return locateG4Tiles(in, identity.g4TileHeader, &layout->descriptor, &layout->pieces);
    }
    layout->description = describeCalsFile(identity.descriptor, identity.kind, &layout->info);
    // The layout gets its own copy, which the locating calls below work on; the identity ends with
    // this call.
    layout->descriptor = identity.descriptor;
    if (identity.kind == calsKindType1) {
        // This branch leaves the tiled flag and the pieces as the caller passed them.
        layout->format = formatCalsType1;
        locateCalsStream(&layout->descriptor);
        return resultSuccess;
    }
    layout->format = formatCalsTiled;
    layout->tiled = true;
    int64_t tiles = 0;
    // Counting comes first because locateCalsTiles needs the number; if it fails, the layout keeps
    // what was filled in so far.
    result = countCalsTiles(layout->descriptor, identity.kind, &tiles, observer);
    if (result != resultSuccess) return result;
    return locateCalsTiles(in, identity.kind, tiles, &layout->descriptor, &layout->pieces,
                           observer);
}

ResultCode saveFile(ByteStream& out, SaveCoder& coder, SaveRequest* request,
                    const CalsDescriptiveRecords* records) {
    switch (request->format) {
        case formatCalsType1:
            // The bitmap's viewPerspective is 0 while the stream is coded and is put back
            // afterwards, so nothing else should use the bitmap meanwhile.
            return saveCalsType1(request, out, coder, records);
        case formatG4TileFile:
            return saveG4TileFile(request, out, coder);
        case formatCalsTiled:
            return saveCalsTiled(request, out, coder, records);
        default:
            return resultUnknownFormat;
    }
}

ResultCode readTextRecords(ByteStream& in, std::vector<TextRecord>* records) {
    records->clear();
    if (in.seek(0, seekFromStart) != 0) return resultReadFailed;
    char header[calsHeaderSize];
    if (in.read(header, calsHeaderSize) != calsHeaderSize) return resultReadFailed;
    splitTextRecords(header, records);
    return resultSuccess;
}

// The header must hold calsRecordCount records of calsRecordSize bytes; no closing zero is needed.
// Records keep their order, and repeated keywords stay separate entries.
void splitTextRecords(const char* header, std::vector<TextRecord>* records) {
    records->clear();
    for (int32_t i = 0; i < calsRecordCount; ++i) {
        TextRecord record;
        if (splitRecord(header + i * calsRecordSize, &record)) records->push_back(record);
    }
}

}  // namespace cals
