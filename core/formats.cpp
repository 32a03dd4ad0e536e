/*
 * Runs whole-file operations on a file service handle. Identifying and loading both go back to the
 * start, recognise the file by its content and describe it for the caller; loading then passes a
 * request to the loader that matches. Reading text records skips recognition and cuts the header
 * into keyword and value pairs, while saving picks its writer by format number alone. Nothing is
 * kept here between calls, so each reading operation seeks first.
 */
#include "core/formats.h"

#include <cstring>

#include "cals/cals_header_records.h"
#include "filter/cals_type1_loader.h"
#include "filter/cals_type1_saver.h"
#include "filter/file_description.h"
#include "filter/file_identification.h"
#include "g4tile/g4tile_loader.h"
#include "g4tile/g4tile_saver.h"
#include "host/file_service.h"
#include "host/result_codes.h"
#include "oda/cals_tiled_loader.h"
#include "oda/cals_tiled_saver.h"

namespace cals {

namespace {

int32_t identifyFromStart(int32_t file, FileIdentity* identity) {
    if (fileSeek(file, 0, seekFromStart) != 0) return resultReadFailed;
    return identifyFile(file, identity);
}

ResultCode describe(const FileIdentity& identity, Identity* described) {
    // Cleared first, so that nothing from an earlier use of the caller's record survives.
    std::memset(&described->info, 0, sizeof described->info);
    // Set ahead of the description, so it holds even when the description fails.
    described->textHeader = !identity.g4TileFile && identity.kind != calsKindOdaAlone;
    if (identity.g4TileFile) return describeG4TileFile(identity.g4TileHeader, &described->info);
    return describeCalsFile(identity.descriptor, identity.kind, &described->info);
}

bool isDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One record: its text ends at a zero byte or the record's end, padding blanks excluded; the
// keyword runs to the first colon, the value begins behind it and its blanks.
bool splitRecord(const char* record, TextRecord* split) {
    // The size is tested before the byte, since a full record has no zero byte to stop at.
    std::size_t end = 0;
    while (end < static_cast<std::size_t>(calsRecordSize) && record[end] != '\0') ++end;
    while (end > 0 && isDelimiter(record[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && isDelimiter(record[begin])) ++begin;
    if (begin == end) return false;
    std::size_t colon = begin;
    while (colon < end && record[colon] != ':') ++colon;
    std::size_t keywordEnd = colon;
    while (keywordEnd > begin && isDelimiter(record[keywordEnd - 1])) --keywordEnd;
    // Without a colon the whole text is the keyword and the value is empty. Only the first colon
    // splits: "id: a:b" has its colon at 2 and its value from 4, giving "id" and "a:b".
    std::size_t valueBegin = colon < end ? colon + 1 : end;
    while (valueBegin < end && isDelimiter(record[valueBegin])) ++valueBegin;
    split->first.assign(record + begin, keywordEnd - begin);
    split->second.assign(record + valueBegin, end - valueBegin);
    return true;
}

}  // namespace

int32_t identifyHandle(int32_t file, Identity* identity) {
    FileIdentity found;
    ResultCode result = identifyFromStart(file, &found);
    if (result != resultSuccess) return result;
    return describe(found, identity);
}

int32_t loadHandle(int32_t file, Bitmap* bitmap, Identity* identity, int32_t threads) {
    FileIdentity found;
    ResultCode result = identifyFromStart(file, &found);
    if (result != resultSuccess) return result;
    // As fltLoad, a load does not depend on whether the description succeeds.
    describe(found, identity);
    LoadRequest request{};
    request.fileName = "";
    request.bitmap = bitmap;
    request.loadParam2 = threads;
    // Borrowed, not copied: the loader works on the caller's own record.
    request.info = &identity->info;
    if (found.g4TileFile) return loadG4TileFile(&request, &found.g4TileHeader, file);
    if (found.kind == calsKindType1) return loadCalsType1(&request, &found.descriptor, file);
    return loadCalsTiled(&request, &found.descriptor, file, found.kind);
}

int32_t readTextRecords(int32_t file, std::vector<TextRecord>* records) {
    // Emptied before the first step that can fail, so a failure never leaves old records behind.
    records->clear();
    if (fileSeek(file, 0, seekFromStart) != 0) return resultReadFailed;
    char header[calsHeaderSize];
    if (fileRead(file, header, calsHeaderSize) != calsHeaderSize) return resultReadFailed;
    for (int32_t i = 0; i < calsRecordCount; ++i) {
        TextRecord record;
        // Blank records are dropped, so an index in the list is not a record number in the header.
        if (splitRecord(header + i * calsRecordSize, &record)) records->push_back(record);
    }
    return resultSuccess;
}

int32_t saveHandle(int32_t file, Bitmap* bitmap, int32_t format, int32_t threads,
                   const CalsDescriptiveRecords* records) {
    // Fields not set below stay zero. There is no seek here, so the caller decides where the
    // handle stands.
    SaveRequest request{};
    request.fileName = "";
    request.bitmap = bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    request.saveParam1 = threads;
    switch (format) {
        case formatCalsType1:
            return saveCalsType1(&request, file, records);
        case formatG4TileFile:
            return saveG4TileFile(&request, file);
        case formatCalsTiled:
            return saveCalsTiled(&request, file, records);
        default:
            return resultUnknownFormat;
    }
}

}  // namespace cals
