// Composes a standard CALS text header in memory: the eleven records in their conventional
// order, "keyword: value" padded with blanks to 128 bytes, and any further records kept in
// records 12 to 16. A header mended by a repair is written so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cals/cals_header_records.h"

struct CalsHeaderValues {
    // The value of each of the eleven records, by keyword index; rtype, rorient, rpelcnt and
    // rdensty are written from the numbers below.
    std::string values[11];
    int32_t type = 1;  // 1 or 2
    int32_t rotation = 0, direction = 270;
    int32_t width = 0, height = 0;  // at most 99999
    int32_t density = 200;          // at most 9999
    // Whole records ("keyword: value") for records 12 to 16, at most five.
    std::vector<std::string> furtherRecords;
};

// The 2048 bytes of the header.
std::vector<uint8_t> composeCalsHeader(const CalsHeaderValues& values);
