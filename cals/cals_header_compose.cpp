/*
 * Lays down 2048 blanks and copies each record's text over them at its slot times 128, so a short
 * text needs no padding of its own. The eleven keyword records come first, and a keyword's index
 * doubles as its slot; further records follow from slot 11. Four values are formatted from
 * numbers, the others are copied as given.
 */
#include "cals/cals_header_compose.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cals/cals_header_lenient.h"
#include "cals/cals_orientation.h"

namespace {

constexpr std::size_t furtherRecordSlots = calsRecordCount - calsRecordsRead;

// Cuts the text at 128 bytes so that it cannot run into the next record. The slot must be below
// 16, or the copy would leave the header.
void putRecord(std::vector<uint8_t>& header, std::size_t slot, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), calsRecordSize);
    std::memcpy(header.data() + slot * calsRecordSize, text.data(), length);
}

std::string formatted(const char* format, int32_t first, int32_t second) {
    char text[40];
    std::snprintf(text, sizeof text, format, static_cast<int>(first), static_cast<int>(second));
    return text;
}

std::string valueOf(const CalsHeaderValues& values, int32_t keyword) {
    switch (keyword) {
        case keywordRtype:
            return std::to_string(values.type);
        case keywordRorient:
            return rorientValue({values.rotation, values.direction});
        case keywordRpelcnt:
            return formatted("%06d,%06d", values.width, values.height);
        case keywordRdensty:
            // Pads to four digits, so 200 gives "0200". The inner min keeps the unsigned
            // subtraction from wrapping when the number is longer.
            return std::string(4 - std::min<std::size_t>(4, std::to_string(values.density).size()),
                               '0') +
                   std::to_string(values.density);
        default:
            return values.values[keyword];
    }
}

}  // namespace

std::vector<uint8_t> composeCalsHeader(const CalsHeaderValues& values) {
    std::vector<uint8_t> header(calsHeaderSize, ' ');
    for (int32_t keyword = 0; keyword < calsKeywordCount; ++keyword) {
        const std::string text = std::string(calsKeywordText(static_cast<CalsKeyword>(keyword))) +
                                 ": " + valueOf(values, keyword);
        putRecord(header, static_cast<std::size_t>(keyword), text);
    }
    // Sixteen records less the eleven read leave five slots; records beyond the fifth are not
    // written.
    const std::size_t further = std::min(values.furtherRecords.size(), furtherRecordSlots);
    for (std::size_t i = 0; i < further; ++i) {
        putRecord(header, calsRecordsRead + i, values.furtherRecords[i]);
    }
    return header;
}
