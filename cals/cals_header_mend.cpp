/*
 * Builds a standard header from leniently read records, or says why it will not. Size, density and
 * orientation must each be readable from the first record of their keyword, and a failure of one
 * ends in a refusal without a header. The type is taken from the body's first byte, not from
 * rtype. The remaining texts are made printable and carried over, and composeCalsHeader lays out
 * the result. Departures from the conventions are gathered on the way for describeCalsHeaderMend
 * to join.
 */
#include "cals/cals_header_mend.h"

#include <cstdio>

#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"

namespace {

// Relies on the order of the keywords: the six document records in front have indexes below rtype,
// and notes is the one behind the value records.
bool isDocumentKeyword(int32_t keyword) {
    return keyword >= 0 && (keyword < keywordRtype || keyword == keywordNotes);
}

// A second record of a document keyword holds text a load gives; a second value record
// (rtype, rorient, rpelcnt, rdensty) is settled by the first.
bool isKeptAsFurther(const LenientCalsHeader& header, const LenientCalsRecord& record) {
    // Negative values are the keywords outside the eleven. The comparison below is by address, so
    // the record must be an element of header.records and not a copy.
    if (record.keyword < 0) return true;
    return isDocumentKeyword(record.keyword) && header.find(record.keyword) != &record;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The record's place as a reader counts it: its 128-byte record, or its line.
std::string placeOf(const LenientCalsHeader& header, const LenientCalsRecord& record) {
    if (!header.lineOriented) return "record " + std::to_string(record.slot + 1);
    // The difference of the addresses is the index in the list, which leaves out blank lines: the
    // number counts lines that hold text.
    return "line " + std::to_string(&record - header.records.data() + 1);
}

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Sorts a record by how its keyword is written. The conventional spelling adds nothing; one that
// differs only in case goes to upperCase, which the caller turns into a single message for the
// whole header; another spelling, such as "rdensity" for "rdensty", gets its own message.
void nameUnusualKeyword(const LenientCalsHeader& header, const LenientCalsRecord& record,
                        std::vector<std::string>& unusual, std::string& upperCase) {
    if (record.keyword == keywordUnknown && record.keywordText.empty()) {
        const std::string text = printableCalsValue(record.separator + record.value);
        unusual.push_back("a record without a keyword (" + quoted(text.substr(0, 24)) + ") in " +
                          placeOf(header, record));
        return;
    }
    if (record.keyword == keywordUnknown) {
        unusual.push_back("the unknown keyword " + quoted(record.keywordText) + " in " +
                          placeOf(header, record));
        return;
    }
    // What is still negative here is a keyword that is recognised but is none of the eleven, so it
    // is not reported.
    if (record.keyword < 0) return;
    const std::string conventional = calsKeywordText(record.keyword);
    if (record.keywordText == conventional) return;
    if (lowerCase(record.keywordText) == conventional) {
        upperCase += (upperCase.empty() ? "" : ", ") + quoted(record.keywordText);
    } else {
        unusual.push_back(quoted(record.keywordText) + " for " + quoted(conventional) + " in " +
                          placeOf(header, record));
    }
}

void nameUnusualRecords(const LenientCalsHeader& header, std::vector<std::string>& unusual) {
    if (header.lineOriented) unusual.push_back("records written as lines, not 128 bytes each");
    std::string upperCase;
    for (const LenientCalsRecord& record : header.records)
        nameUnusualKeyword(header, record, unusual, upperCase);
    if (!upperCase.empty()) unusual.push_back("keywords in upper case: " + upperCase);
}

bool readPixelCount(const LenientCalsHeader& header, CalsHeaderValues& values) {
    const LenientCalsRecord* record = header.find(keywordRpelcnt);
    LenientNumber width, height;
    if (record == nullptr || !readLenientPair(record->value, &width, &height)) return false;
    // The upper limit keeps both counts within the five digits behind the leading 0 of rpelcnt,
    // and makes the casts to 32 bits lossless.
    if (width.value <= 0 || height.value <= 0 || width.value > calsLargestPixelCount ||
        height.value > calsLargestPixelCount)
        return false;
    values.width = static_cast<int32_t>(width.value);
    values.height = static_cast<int32_t>(height.value);
    return true;
}

bool readDensity(const LenientCalsHeader& header, CalsHeaderValues& values) {
    const LenientCalsRecord* record = header.find(keywordRdensty);
    const LenientNumber density = record ? readLenientNumber(record->value) : LenientNumber{};
    // A missing record arrives here as an invalid number, so it is refused like an unreadable one.
    if (!density.valid || density.value <= 0 || density.value > calsLargestDensity) return false;
    values.density = static_cast<int32_t>(density.value);
    return true;
}

bool readOrientation(const LenientCalsHeader& header, CalsHeaderValues& values,
                     std::vector<std::string>& unusual) {
    const LenientCalsRecord* record = header.find(keywordRorient);
    CalsOrientation orientation{};
    if (record == nullptr || !readCalsOrientationLeniently(record->value, &orientation))
        return false;
    LenientNumber rotation, direction;
    // Parses the same text again to get the direction as written, which the call above may have
    // changed. That call succeeded, so this one does too. For "270,000" the written 0 differs from
    // the 90 it is read as, and the change is reported.
    readLenientPair(record->value, &rotation, &direction);
    if (direction.value != orientation.direction) {
        unusual.push_back("rorient " + quoted(record->value) + " read as " +
                          quoted(rorientValue(orientation)));
    }
    values.rotation = orientation.rotation;
    values.direction = orientation.direction;
    return true;
}

// One recognised record is enough; it tells a CALS header from text or data of another sort.
bool hasKnownRecord(const LenientCalsHeader& header) {
    for (const LenientCalsRecord& record : header.records)
        if (record.keyword >= 0) return true;
    return false;
}

CalsHeaderMend refuse(const std::string& why) {
    CalsHeaderMend mend;
    mend.refusal = why;
    return mend;
}

}  // namespace

std::string printableCalsValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Replaces byte for byte, so the length of the text does not change.
        out += byte >= 0x20 && byte < 0x7F ? c : ' ';
    }
    return out;
}

// Fills the text values and the further records but none of the numbers. The texts stored for
// rtype, rorient, rpelcnt and rdensty have no effect on the composed header, which writes these
// from the numbers.
void takeCalsHeaderRecords(const LenientCalsHeader& header, CalsHeaderValues* values,
                           std::vector<const LenientCalsRecord*>* leftOut) {
    for (int32_t keyword = 0; keyword < calsKeywordCount; ++keyword) {
        const LenientCalsRecord* record = header.find(static_cast<CalsKeyword>(keyword));
        std::string value = record ? printableCalsValue(record->value) : std::string();
        // A record that is present but has an empty value is treated like a missing one.
        values->values[keyword] = value.empty() ? calsMissingRecordValue : value;
    }
    for (const LenientCalsRecord& record : header.records) {
        if (!isKeptAsFurther(header, record)) continue;
        // Puts the record together again from its three parts, so its own separator and spelling
        // are kept.
        std::string text = printableCalsValue(record.keywordText + record.separator + record.value);
        if (text.find_first_not_of(' ') == std::string::npos) continue;
        if (values->furtherRecords.size() < calsRecordCount - calsRecordsRead) {
            values->furtherRecords.push_back(text);
        } else if (leftOut) {
            // The pointers lead into header.records and hold only as long as that header lives
            // unchanged.
            leftOut->push_back(&record);
        }
    }
}

// Accepts the rotations 0, 90, 180 and 270 with the directions 90 and 270. "090,180" becomes 90
// and 90, while "045,270" is refused. The output is written only on success.
bool readCalsOrientationLeniently(const std::string& value, CalsOrientation* orientation) {
    LenientNumber rotation, direction;
    if (!readLenientPair(value, &rotation, &direction)) return false;
    int64_t readDirection = direction.value;
    if (readDirection == 0 || readDirection == 180) readDirection = 90;
    if (readDirection != 90 && readDirection != 270) return false;
    if (rotation.value != 0 && rotation.value != 90 && rotation.value != 180 &&
        rotation.value != 270)
        return false;
    *orientation =
        CalsOrientation{static_cast<int32_t>(rotation.value), static_cast<int32_t>(readDirection)};
    return true;
}

CalsHeaderMend mendCalsHeader(const LenientCalsHeader& header, int32_t firstBodyByte) {
    if (!hasKnownRecord(header)) return refuse("no CALS header record");
    CalsHeaderMend mend;
    CalsHeaderValues values;
    // The value -1, for a file without a body, gives type 1 like every byte other than 0xA0.
    values.type = firstBodyByte == odaDocumentFirstByte ? 2 : 1;
    if (!readPixelCount(header, values)) return refuse("no image size that can be read");
    if (!readDensity(header, values)) return refuse("no resolution that can be read");
    // Runs after the size and density checks, since a refusal is a fresh result that carries no
    // unusual items.
    nameUnusualRecords(header, mend.unusual);
    if (!readOrientation(header, values, mend.unusual))
        return refuse("no orientation that can be read");
    takeCalsHeaderRecords(header, &values, nullptr);
    mend.header = composeCalsHeader(values);
    mend.bodyOffset = header.bodyOffset;
    mend.mended = true;
    return mend;
}

std::string describeCalsHeaderMend(const CalsHeaderMend& mend) {
    std::string text;
    for (const std::string& item : mend.unusual) text += (text.empty() ? "" : "; ") + item;
    return text.empty() ? "records in places or with values the standard header does not have"
                        : text;
}
