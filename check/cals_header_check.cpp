/*
 * Compares two readings of one CALS text header: the strict one, made here by feeding the raw
 * records to readCalsRecord, and the lenient one, which the caller hands in. checkCalsTextHeader
 * does the strict reading first, then goes through the lenient records, the keywords that are
 * absent and the raw bytes, adding to one shared Findings as it goes. A header that the strict
 * reader refuses still gets these later checks; only the look at the strictly read numbers is left
 * out. The strict reading is returned for the checks of the body.
 */
#include "check/cals_header_check.h"

#include <cstdio>
#include <string>

#include "cals/cals_header_reader.h"
#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"
#include "cals/cals_tokens.h"
#include "host/records.h"

namespace {

constexpr int32_t firstBlankRecord = 11;  // records 12 to 16, counted from 0
// The warning text in checkRdensty spells out the same list, so a change here needs one there too.
constexpr int64_t densitySteps[] = {200, 240, 300, 400, 600, 1200};

// Puts text from the file into a message without letting its bytes disturb it: quotes, backslashes
// and whatever lies outside printable ASCII become hexadecimal escapes, so a tab shows as \x09 and
// a quote as \x22.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as FFFFFFE9; the
        // cast keeps it to two digits.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    return out + "\"";
}

// Takes the number counted from 1; callers that hold a slot counted from 0 add one first.
std::string recordName(int32_t number) {
    return "record " + std::to_string(number);
}

// Why the strict reader stopped at `record`, in words.
std::string strictFailure(const char* record, int32_t number, ResultCode result) {
    // The reader returns only a result code, so the cause is worked out again from the record's
    // text. The tests run from blank record to unknown keyword to missing value, and whatever is
    // left is reported as a bad type value.
    CalsRecordTokens tokens(record, calsRecordSize);
    CalsToken keyword = tokens.next();
    std::string where = recordName(number) + ": ";
    if (!keyword.present()) {
        return where + "blank before any notes record; the filter refuses the header (result " +
               std::to_string(result) + ")";
    }
    // The token points into the record and has no terminating zero of its own, so its length must
    // go along.
    std::string word(keyword.text, keyword.length);
    if (findCalsKeyword(keyword.text, keyword.length) == keywordUnknown) {
        return where + "the keyword " + quoted(word) +
               " is not one the filter knows (keywords are compared exactly, in lower case); it "
               "refuses the header (result " +
               std::to_string(result) + ")";
    }
    if (result == resultReadFailed) {
        return where + quoted(word) + " lacks a value; the filter refuses the header (result -7)";
    }
    return where + "the " + word + " value is not 1 or 2 as the filter reads it; it refuses the " +
           "header (result " + std::to_string(result) + ")";
}

// Passes the records in file order to readCalsRecord, which gathers what it reads in the
// descriptor, the kind and the state. The first failure ends the reading with one error, and the
// result then keeps its defaults, with accepted false.
StrictCalsReading readStrictly(const uint8_t* data, std::size_t size, Findings& findings) {
    StrictCalsReading reading;
    // With 11 records of 128 bytes this is 1408 bytes. A file of 1400 bytes is turned away here,
    // so the loop below never points past the data.
    const std::size_t needed = static_cast<std::size_t>(calsRecordsRead) * calsRecordSize;
    if (size < needed) {
        findings.error(static_cast<int64_t>(size),
                       "the file ends inside the header, at byte " + std::to_string(size) +
                           "; the filter reads 11 records of 128 bytes (result -7)");
        return reading;
    }
    StreamDescriptor descriptor{};
    // A value outside the three kinds, so that after the loop a kind still below 0 shows that no
    // record named one.
    CalsKind kind = -1;
    CalsRecordState state{1, false};
    // The loop advances the number inside the state that readCalsRecord is given, so there is no
    // second counter to keep in step. It counts from 1: record 3 begins at byte 256.
    for (; state.number <= calsRecordsRead; ++state.number) {
        const std::size_t at = static_cast<std::size_t>(state.number - 1) * calsRecordSize;
        const char* record = reinterpret_cast<const char*>(data + at);
        ResultCode result = readCalsRecord(record, &state, &descriptor, &kind);
        if (result != resultSuccess) {
            findings.error(static_cast<int64_t>(at), strictFailure(record, state.number, result));
            return reading;
        }
    }
    reading.accepted = true;
    reading.kindNamed = kind >= 0;
    // A header without rtype is taken for Type 1, and kindNamed lets the caller tell this default
    // from a kind the file states.
    reading.kind = kind >= 0 ? kind : calsKindType1;
    reading.width = descriptor.width;
    reading.height = descriptor.height;
    reading.resolution = descriptor.yResolution;
    reading.orientationBits = descriptor.flags;
    return reading;
}

// Reports at most one thing about a keyword: that it is unknown, that it is skipped, or that its
// spelling is not the conventional one.
void checkKeyword(const LenientCalsRecord& record, Findings& findings) {
    const std::string& written = record.keywordText;
    if (record.keyword == keywordUnknown) {
        findings.warning(record.offset, "an unknown record " + quoted(written));
        return;
    }
    if (record.keyword == keywordSkipped) {
        findings.note(record.offset, "a " + quoted(written) + " record, which the filter skips");
        return;
    }
    // Both negative keyword values have returned by now, so this is one of the eleven that have a
    // conventional text.
    const std::string conventional = calsKeywordText(record.keyword);
    if (written == conventional) return;
    // The spelling is unconventional here. If the exact lookup still knows it, it is an
    // alternative spelling that the filter accepts; if not, only the lenient reader recognised it.
    if (findCalsKeyword(written.data(), written.size()) != keywordUnknown) {
        findings.warning(record.offset,
                         quoted(written) + " for the conventional " + quoted(conventional));
    } else {
        findings.warning(record.offset,
                         "the keyword " + quoted(written) +
                             " is not in lower case as the filter needs: " + quoted(conventional));
    }
}

void checkPlace(const LenientCalsRecord& record, bool lineOriented, Findings& findings) {
    if (record.separator != ": ") {
        // The offset skips the keyword, so the warning points at the first byte of the separator.
        findings.warning(record.offset + static_cast<int64_t>(record.keywordText.size()),
                         "the keyword " + quoted(record.keywordText) + " is followed by " +
                             quoted(record.separator) + " instead of \": \"");
    }
    // Records that end at line ends do not fill fixed slots, and a skipped or unknown keyword has
    // no place of its own, so neither can be out of place.
    if (lineOriented || record.keyword < 0) return;
    // The keyword values follow the order in which the writer emits the records, so they double as
    // slots. An rtype (6) found in slot 7 is reported in record 8, conventionally in record 7.
    if (record.slot != record.keyword) {
        findings.warning(record.offset, std::string(calsKeywordText(record.keyword)) +
                                            " stands in " + recordName(record.slot + 1) +
                                            "; conventionally in " +
                                            recordName(record.keyword + 1));
    }
}

void checkRtype(const LenientCalsRecord& record, Findings& findings) {
    LenientNumber type = readLenientNumber(record.value);
    // Another number is an error, while a 1 or 2 written with more than one character, such as 01,
    // only earns a warning.
    if (!type.valid || (type.value != 1 && type.value != 2)) {
        findings.error(record.offset, "rtype " + quoted(record.value) + " is neither 1 nor 2");
    } else if (record.value.size() != 1) {
        findings.warning(record.offset, "rtype written as " + quoted(record.value));
    }
}

// Other writers record a direction of 0 or 180 degrees (ImageMagick: 270,000 and 090,180 for
// TIFF's turned orientations); the filter reads every direction but 270 as 90.
bool isDirectionOfOtherWriters(int64_t rotation, int64_t direction) {
    // Passing 90, a valid direction, makes isCalsOrientation test the rotation alone.
    return (direction == 0 || direction == 180) && isCalsOrientation(rotation, 90);
}

void checkRorient(const LenientCalsRecord& record, Findings& findings) {
    LenientNumber rotation, direction;
    const bool pair = readLenientPair(record.value, &rotation, &direction);
    // This must come before the general test below, which would report a direction of 0 or 180 as
    // an error. The filter reads 090,180 as 090,090, and the warning shows that reading.
    if (pair && isDirectionOfOtherWriters(rotation.value, direction.value)) {
        const std::string read = rorientValue({static_cast<int32_t>(rotation.value), 90});
        findings.warning(record.offset, "rorient " + quoted(record.value) +
                                            " has a direction the header rules do not define "
                                            "(other writers record it); read as " +
                                            quoted(read));
        return;
    }
    // The values are looked at only if a pair was read.
    if (!pair || !isCalsOrientation(rotation.value, direction.value)) {
        findings.error(record.offset, "rorient " + quoted(record.value) +
                                          " is none of the eight orientations (rotation 0, 90, "
                                          "180 or 270 and direction 90 or 270)");
        return;
    }
    // Both numbers are now known to be at most 270, so the narrowing casts lose nothing. A value
    // of 90,270 is compared with 090,270 and gets the warning.
    const std::string conventional =
        rorientValue({static_cast<int32_t>(rotation.value), static_cast<int32_t>(direction.value)});
    if (record.value != conventional) {
        findings.warning(record.offset, "rorient written as " + quoted(record.value) +
                                            " rather than " + quoted(conventional));
    }
}

void checkRpelcnt(const LenientCalsRecord& record, Findings& findings) {
    LenientNumber width, height;
    if (!readLenientPair(record.value, &width, &height)) {
        findings.error(record.offset,
                       "rpelcnt " + quoted(record.value) + " is not two numbers of pixels");
        return;
    }
    // This range test must precede the formatting below, which relies on numbers of at most five
    // digits for its casts and its buffer.
    if (width.value == 0 || height.value == 0 || width.value > calsLargestPixelCount ||
        height.value > calsLargestPixelCount) {
        findings.error(record.offset, "rpelcnt " + quoted(record.value) +
                                          " is out of range (1 to 99999 pixels either way)");
        return;
    }
    // Two fields of six digits, a comma and the terminating zero take 14 of the 16 bytes; 1728 by
    // 2200 gives 001728,002200.
    char conventional[16];
    std::snprintf(conventional, sizeof conventional, "%06d,%06d", static_cast<int>(width.value),
                  static_cast<int>(height.value));
    if (record.value != conventional) {
        findings.warning(record.offset, "rpelcnt written as " + quoted(record.value) +
                                            " rather than " + quoted(conventional));
    }
}

void checkRdensty(const LenientCalsRecord& record, Findings& findings) {
    LenientNumber density = readLenientNumber(record.value);
    if (!density.valid || density.value == 0) {
        findings.error(record.offset, "rdensty " + quoted(record.value) + " is not a resolution");
        return;
    }
    // A density off the list gets this warning only, whatever its length. One on the list must
    // fill four characters: 0300 and 1200 pass, 300 is reported.
    if (!isCalsDensityStep(density.value)) {
        findings.warning(record.offset, "rdensty " + quoted(record.value) +
                                            " is not one of 200, 240, 300, 400, 600, 1200");
    } else if (record.value.size() != 4) {
        findings.warning(record.offset,
                         "rdensty written as " + quoted(record.value) + " rather than four digits");
    }
}

// Only these four records hold numbers with a fixed form; the text of the others is not checked.
void checkValue(const LenientCalsRecord& record, Findings& findings) {
    switch (record.keyword) {
        case keywordRtype:
            return checkRtype(record, findings);
        case keywordRorient:
            return checkRorient(record, findings);
        case keywordRpelcnt:
            return checkRpelcnt(record, findings);
        case keywordRdensty:
            return checkRdensty(record, findings);
        default:
            return;
    }
}

void checkRecords(const LenientCalsHeader& header, Findings& findings) {
    // Indexed by keyword, which is why records with a negative keyword must leave the loop body
    // before it is used.
    bool seen[calsKeywordCount] = {};
    for (const LenientCalsRecord& record : header.records) {
        checkKeyword(record, findings);
        checkPlace(record, header.lineOriented, findings);
        if (record.keyword < 0) continue;
        // The first record of a keyword is the one whose value is checked; a repeat gets this
        // warning and nothing further.
        if (seen[record.keyword]) {
            findings.warning(record.offset, std::string("a second ") +
                                                calsKeywordText(record.keyword) + " record");
            continue;
        }
        seen[record.keyword] = true;
        checkValue(record, findings);
        // Slots count from 0, so slot 11 is record 12, the first one past the eleven that the
        // filter reads. In a line-oriented header slots say nothing about position.
        if (!header.lineOriented && record.slot >= firstBlankRecord) {
            findings.error(record.offset, recordName(record.slot + 1) +
                                              " holds a record, which the filter never reads");
        }
    }
}

// Absence is an error where the filter would be left with a wrong orientation, no size or no
// resolution, and a warning otherwise. There is no record to point at, so the offset is 0.
void checkMissing(const LenientCalsHeader& header, Findings& findings) {
    for (int32_t keyword = 0; keyword < calsKeywordCount; ++keyword) {
        if (header.recordOf[keyword] >= 0) continue;
        const std::string name = calsKeywordText(static_cast<CalsKeyword>(keyword));
        switch (keyword) {
            case keywordRtype:
                findings.warning(0, "no rtype record; the filter takes the file for Type 1");
                break;
            case keywordRorient:
                // Without the record no orientation bit is set, and 0 is the bit that the
                // orientation table gives viewPerspective 2.
                findings.error(0,
                               "no rorient record; the filter then reads the orientation as "
                               "viewPerspective 2 (lines bottom to top)");
                break;
            case keywordRpelcnt:
                findings.error(0, "no rpelcnt record: the image has no size");
                break;
            case keywordRdensty:
                findings.error(0, "no rdensty record; the filter then loads a resolution of 0");
                break;
            default:
                findings.warning(0, "no " + name + " record");
        }
    }
}

// Bytes that are neither printable ASCII nor blanks: line ends, NULs, tabs, others.
void checkPadding(const uint8_t* data, int64_t bodyOffset, Findings& findings) {
    // Goes through the header in pieces of one record each. The function is given no size, so
    // bodyOffset must not exceed the length of the data.
    for (int64_t record = 0; record * calsRecordSize < bodyOffset; ++record) {
        const int64_t begin = record * calsRecordSize;
        // The text may end within a record: with bodyOffset 300 the third piece covers bytes 256
        // to 299 only.
        const int64_t end = std::min<int64_t>(begin + calsRecordSize, bodyOffset);
        // Reset for each record, so that a hundred NULs of padding in one record give a single
        // warning, at the first of them.
        bool nul = false, lineEnd = false, tab = false;
        for (int64_t at = begin; at < end; ++at) {
            const uint8_t byte = data[at];
            if (byte == 0 && !nul) {
                nul = true;
                findings.warning(at, recordName(static_cast<int32_t>(record + 1)) +
                                         " is padded with NUL bytes, not blanks");
            } else if ((byte == '\r' || byte == '\n') && !lineEnd) {
                lineEnd = true;
                findings.warning(at, recordName(static_cast<int32_t>(record + 1)) +
                                         " holds line ends; records are padded with blanks");
            } else if (byte == '\t' && !tab) {
                tab = true;
                findings.warning(at, recordName(static_cast<int32_t>(record + 1)) +
                                         " holds a tab; fields are separated by blanks");
            } else if (byte != 0 && byte != '\r' && byte != '\n' && byte != '\t' &&
                       (byte < 0x20 || byte >= 0x7F)) {
                char text[80];
                std::snprintf(text, sizeof text, "the byte 0x%02X is not printable ASCII", byte);
                findings.warning(at, text);
            }
        }
    }
}

// Catches values that the strict reader accepted but turned into something useless. It tests for
// zero or less because an unreadable token is read as -1, not as 0.
void checkStrictValues(const StrictCalsReading& reading, const LenientCalsHeader& header,
                       Findings& findings) {
    const LenientCalsRecord* rpelcnt = header.find(keywordRpelcnt);
    const LenientCalsRecord* rdensty = header.find(keywordRdensty);
    // A null pointer means the record is absent, which checkMissing has reported already.
    if (rpelcnt && (reading.width <= 0 || reading.height <= 0)) {
        findings.error(rpelcnt->offset, "the filter reads rpelcnt " + quoted(rpelcnt->value) +
                                            " as " + std::to_string(reading.width) + " x " +
                                            std::to_string(reading.height) + " pixels");
    }
    if (rdensty && reading.resolution <= 0) {
        findings.error(rdensty->offset, "the filter reads rdensty " + quoted(rdensty->value) +
                                            " as a resolution of " +
                                            std::to_string(reading.resolution));
    }
}

}  // namespace

bool isCalsDensityStep(int64_t density) {
    for (int64_t step : densitySteps)
        if (density == step) return true;
    return false;
}

// Four rotations with two directions make eight pairs, exactly those of the rows with a record in
// the orientation table. The wide parameters let a huge number from a file be compared before it
// is narrowed.
bool isCalsOrientation(int64_t rotation, int64_t direction) {
    return (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270) &&
           (direction == 90 || direction == 270);
}

// The lenient header must come from the same data, since its offsets are used to index it.
StrictCalsReading checkCalsTextHeader(const uint8_t* data, std::size_t size,
                                      const LenientCalsHeader& header, Findings& findings) {
    StrictCalsReading reading = readStrictly(data, size, findings);
    // The filter does not look for the end of the text, so a body that begins elsewhere would be
    // read from the wrong byte.
    if (header.bodyOffset != calsBodyOffset) {
        findings.error(header.bodyOffset, "the header's text ends at byte " +
                                              std::to_string(header.bodyOffset) +
                                              "; the filter takes the body to begin at byte 2048");
    }
    if (header.lineOriented) {
        findings.warning(0, "the records end at line ends instead of filling 128 bytes each");
    }
    checkRecords(header, findings);
    checkMissing(header, findings);
    checkPadding(data, header.bodyOffset, findings);
    // After a refusal the width, height and resolution are still 0, and the check would report
    // values that the filter never read.
    if (reading.accepted) checkStrictValues(reading, header, findings);
    return reading;
}
