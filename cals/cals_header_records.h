// The CALS raster header: 16 text records of 128 bytes, the body at byte 2048.
#pragma once

#include <cstdint>

constexpr int32_t calsRecordSize = 128;
constexpr int32_t calsRecordCount = 16;
constexpr int32_t calsHeaderSize = calsRecordSize * calsRecordCount;  // 2048
// The reader needs records 1 to 11; records 12 to 16 are empty.
constexpr int32_t calsRecordsRead = 11;
// The body of a Type 1 or Type 2 file begins right behind the header.
constexpr int32_t calsBodyOffset = calsHeaderSize;

// The first byte of a file that holds an ODA document alone; never read as a text header.
constexpr uint8_t odaDocumentFirstByte = 0xA0;

// rpelcnt writes each count as the digit 0 followed by five digits.
constexpr int32_t calsLargestPixelCount = 99999;

// rdensty writes the resolution in four digits.
constexpr int32_t calsLargestDensity = 9999;

inline bool fitsCalsPixelCount(int32_t count) {
    return count >= 0 && count <= calsLargestPixelCount;
}
