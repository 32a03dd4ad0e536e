/*
 * Turns the bytes at the start of a file into a list of records and an index of the first record
 * for each keyword. It finds where the text stops, decides whether that text is cut at line ends
 * or every 128 bytes, then splits each piece into keyword, separator and value. Records with odd
 * keywords stay in the list, so that a caller can report or keep them. The number readers work
 * apart from this, on the value text of a record already found.
 */
#include "cals/cals_header_lenient.h"

#include <algorithm>
#include <cctype>

#include "cals/cals_header_records.h"

namespace {

// A header of more records than this is no header we can tell from its body.
constexpr int32_t largestRecordCount = 32;
// A record of text may carry a few stray bytes; more than this and it is the body.
constexpr int32_t strayBytesInText = 8;

// The order must match the CalsKeyword values, since calsKeywordText uses the keyword as the
// index.
constexpr const char* keywordTexts[calsKeywordCount] = {
    "srcdocid", "dstdocid", "txtfilid", "figid",   "srcgph", "doccls",
    "rtype",    "rorient",  "rpelcnt",  "rdensty", "notes",
};

bool isPadding(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == 0;
}
bool isLineEnd(uint8_t byte) {
    return byte == '\r' || byte == '\n' || byte == 0;
}
bool isPrintable(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// Padding does not count as stray, so a record filled up with NULs or line ends is still text.
// Eight stray bytes pass; the ninth makes the record binary.
bool isTextRecord(const uint8_t* record, std::size_t size) {
    int32_t stray = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (!isPrintable(record[i]) && !isPadding(record[i])) ++stray;
    return stray <= strayBytesInText;
}

// Advances by whole records, so the result is a multiple of 128 unless the data ends inside a
// record that is still text. After 32 records it stops at byte 4096 whatever follows.
int64_t findBodyOffset(const uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    for (int32_t record = 0; record < largestRecordCount && at < size; ++record) {
        std::size_t count = std::min<std::size_t>(calsRecordSize, size - at);
        // A Type 2 body begins with its document profile, whatever bytes follow.
        if (data[at] == odaDocumentFirstByte) break;
        // The count may be below 128 for the last piece, but the limit of stray bytes stays the
        // same.
        if (!isTextRecord(data + at, count)) break;
        at += count;
    }
    return static_cast<int64_t>(at);
}

// Lines of text: the ranges between line ends, or between record boundaries.
struct TextLine {
    std::size_t begin;
    std::size_t end;
};

bool isBlank(const uint8_t* data, const TextLine& line) {
    for (std::size_t i = line.begin; i < line.end; ++i)
        if (!isPadding(data[i])) return false;
    return true;
}

// Splits [begin, end) at line ends into the lines that hold text.
void splitAtLineEnds(const uint8_t* data, std::size_t begin, std::size_t end,
                     std::vector<TextLine>& lines) {
    std::size_t start = begin;
    // Runs one step beyond the last byte so that text without a closing line end is also taken.
    // The test for the end comes first, so data[end] is not read. The empty range between a CR and
    // its LF is dropped as blank.
    for (std::size_t i = begin; i <= end; ++i) {
        if (i == end || isLineEnd(data[i])) {
            TextLine line{start, i};
            if (!isBlank(data, line)) lines.push_back(line);
            start = i + 1;
        }
    }
}

// A header written as lines (several records in one 128-byte record) is split at line ends
// only; otherwise each 128-byte record is one record, whatever line ends pad it.
std::vector<TextLine> splitRecords(const uint8_t* data, std::size_t bodyOffset,
                                   bool* lineOriented) {
    std::vector<TextLine> lines;
    *lineOriented = false;
    // A first pass only finds out the layout. A record such as "rtype: 1", CR, LF and blanks
    // yields one line with text and does not count; a single record holding two such lines makes
    // the whole header line oriented.
    for (std::size_t at = 0; at < bodyOffset; at += calsRecordSize) {
        std::vector<TextLine> inRecord;
        splitAtLineEnds(data, at, std::min<std::size_t>(at + calsRecordSize, bodyOffset), inRecord);
        if (inRecord.size() > 1) *lineOriented = true;
    }
    if (*lineOriented) {
        // Splits the text as a whole, not record by record, so a line that crosses a 128-byte
        // boundary stays in one piece.
        splitAtLineEnds(data, 0, bodyOffset, lines);
        return lines;
    }
    for (std::size_t at = 0; at < bodyOffset; at += calsRecordSize) {
        TextLine record{at, std::min<std::size_t>(at + calsRecordSize, bodyOffset)};
        if (!isBlank(data, record)) lines.push_back(record);
    }
    return lines;
}

bool isKeywordCharacter(uint8_t byte) {
    return std::isalnum(byte) || byte == '_' || byte == '-';
}

// Trims the padding at both ends, then cuts twice: "rtype : 1" gives the keyword text "rtype", the
// separator " : " and the value "1". A line that begins with another character, such as "(", gets
// an empty keyword text.
LenientCalsRecord readRecord(const uint8_t* data, const TextLine& line) {
    std::size_t at = line.begin;
    std::size_t end = line.end;
    while (at < end && isPadding(data[at])) ++at;
    while (end > at && isPadding(data[end - 1])) --end;
    LenientCalsRecord record;
    record.offset = static_cast<int64_t>(at);
    record.end = static_cast<int64_t>(end);
    // Counts from the first byte of text, not from the start of the line: offset 300 lies in slot
    // 2.
    record.slot = static_cast<int32_t>(at / calsRecordSize);
    std::size_t keywordEnd = at;
    while (keywordEnd < end && isKeywordCharacter(data[keywordEnd])) ++keywordEnd;
    std::size_t valueAt = keywordEnd;
    while (valueAt < end && (data[valueAt] == ':' || data[valueAt] == '=' || data[valueAt] == ' ' ||
                             data[valueAt] == '\t'))
        ++valueAt;
    const char* text = reinterpret_cast<const char*>(data);
    record.keywordText.assign(text + at, keywordEnd - at);
    record.separator.assign(text + keywordEnd, valueAt - keywordEnd);
    record.value.assign(text + valueAt, end - valueAt);
    record.keyword = findCalsKeywordLeniently(record.keywordText);
    return record;
}

}  // namespace

const char* calsKeywordText(CalsKeyword keyword) {
    // Keywords outside the eleven, negative ones included, have no text here and must not index
    // the table.
    if (keyword < 0 || keyword >= calsKeywordCount) return "";
    return keywordTexts[keyword];
}

CalsKeyword findCalsKeywordLeniently(const std::string& token) {
    std::string lower = token;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return findCalsKeyword(lower.data(), lower.size());
}

// Reads "[1]" as 1, and "200 dpi" as 200 with the rest "dpi", but refuses "200dpi" and a minus
// sign. Text without a digit comes back with valid false.
LenientNumber readLenientNumber(const std::string& text) {
    LenientNumber number;
    bool digits = false;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            number.value = number.value * 10 + (c - '0');
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is.
            if (number.value > INT32_MAX) return LenientNumber{};
            digits = true;
        } else if ((c == ' ' || c == '\t') && digits) {
            break;
        } else if (c != '[' && c != ']' && c != ' ' && c != '+' && c != '\t') {
            return LenientNumber{};
        }
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    number.rest = text.substr(at);
    number.valid = digits;
    return number;
}

bool readLenientPair(const std::string& text, LenientNumber* first, LenientNumber* second) {
    // A comma, x or semicolon takes precedence over a blank, so "90 , 270" splits at the comma.
    // Only without one does the first blank behind the leading blanks split the text, as in "000
    // 270".
    std::size_t split = text.find_first_of(",xX;");
    if (split == std::string::npos) {
        std::size_t start = text.find_first_not_of(" \t");
        split = start == std::string::npos ? std::string::npos : text.find_first_of(" \t", start);
    }
    // Without a split the outputs stay untouched; after one both are written, even if the result
    // is false.
    if (split == std::string::npos) return false;
    *first = readLenientNumber(text.substr(0, split));
    *second = readLenientNumber(text.substr(split + 1));
    return first->valid && second->valid;
}

LenientCalsHeader readCalsHeaderLeniently(const uint8_t* data, std::size_t size) {
    LenientCalsHeader header;
    if (data == nullptr) return header;
    header.bodyOffset = findBodyOffset(data, size);
    const std::vector<TextLine> lines =
        splitRecords(data, static_cast<std::size_t>(header.bodyOffset), &header.lineOriented);
    for (const TextLine& line : lines) {
        header.records.push_back(readRecord(data, line));
        CalsKeyword keyword = header.records.back().keyword;
        // Only the first record of a keyword enters the index; later ones are still found in the
        // list.
        if (keyword >= 0 && header.recordOf[keyword] < 0) {
            header.recordOf[keyword] = static_cast<int32_t>(header.records.size() - 1);
        }
    }
    return header;
}
