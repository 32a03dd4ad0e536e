// Reads a CALS text header leniently, as files from many producers hold it: keywords in any
// case, with or without the blank after the colon, records in any order or padded with NULs,
// tabs or line ends, blank records anywhere, "rdensity" for "rdensty", a header shorter or
// longer than 16 records. The filter's own reader stays strict; this one serves checks and
// repairs, which say what departs from the conventions and write a standard header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cals/cals_keywords.h"
#include "cals/cals_kind.h"
#include "cals/cals_orientation.h"

// The eleven keywords, indexed by CalsKeyword.
constexpr int32_t calsKeywordCount = 11;
const char* calsKeywordText(CalsKeyword keyword);

// One record as the file held it.
struct LenientCalsRecord {
    int64_t offset = 0;  // of the record's first byte that is not padding
    int64_t end = 0;     // behind the record's last byte
    int32_t slot = 0;    // the 128-byte record it begins in, from 0
    CalsKeyword keyword = keywordUnknown;
    std::string keywordText;  // as written
    std::string separator;    // the bytes between keyword and value, as written
    std::string value;        // the value text, without padding around it
};

// A number read from a value; `valid` false when the text is not one. As the filter reads
// values, the number ends at the first blank behind its digits: what follows is `rest`.
struct LenientNumber {
    bool valid = false;
    int64_t value = 0;
    std::string rest;  // the text behind the number and the blanks after it, if any
};

struct LenientCalsHeader {
    int64_t bodyOffset = 0;                  // the first byte behind the header's text
    bool lineOriented = false;               // records end at line ends rather than every 128 bytes
    std::vector<LenientCalsRecord> records;  // every record that is not blank, in file order
    // The first record of each of the eleven keywords, or -1; an index into `records`.
    int32_t recordOf[calsKeywordCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    const LenientCalsRecord* find(CalsKeyword keyword) const {
        int32_t at = recordOf[keyword];
        return at < 0 ? nullptr : &records[static_cast<std::size_t>(at)];
    }
};

// The header's text ends where a 128-byte record holds binary data (more than a few bytes
// that are neither printable ASCII nor padding), or at the end of the data.
LenientCalsHeader readCalsHeaderLeniently(const uint8_t* data, std::size_t size);

// The keyword a token names, compared without regard to case; the eleven, their alternative
// spellings, and the keywords that are always skipped.
CalsKeyword findCalsKeywordLeniently(const std::string& token);

// Values read leniently: digits with blanks, brackets or a leading "+" around them; never
// digits joined across a blank.
LenientNumber readLenientNumber(const std::string& text);
// The two numbers of rorient and rpelcnt, separated by a comma, blanks or "x".
bool readLenientPair(const std::string& text, LenientNumber* first, LenientNumber* second);
