// The standard header that a text header of another writer stands for, where its records say
// everything without a guess: the image's size, resolution and orientation each readable, and
// the type told by the body. The library reads such a file through the composed header, and
// a repair writes the same header; the filter's own reader stays strict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cals/cals_header_compose.h"
#include "cals/cals_header_lenient.h"
#include "cals/cals_orientation.h"

// The value written for a document record that the header lacks or leaves empty.
constexpr const char* calsMissingRecordValue = "NONE";

// A value made printable ASCII, other bytes becoming blanks, as a standard header holds it.
std::string printableCalsValue(const std::string& text);

// The document records (srcdocid to doccls, notes) as the header holds them, NONE where it has
// none; records that are none of the eleven, and second document records, as further records.
// `leftOut` (may be null) gets the records for which records 12 to 16 have no room.
void takeCalsHeaderRecords(const LenientCalsHeader& header, CalsHeaderValues* values,
                           std::vector<const LenientCalsRecord*>* leftOut);

// An rorient value as two numbers that name one of the eight orientations. The directions of
// 0 and 180 that other writers record (ImageMagick: 270,000 and 090,180) are read as 90, as
// the filter reads every direction but 270.
bool readCalsOrientationLeniently(const std::string& value, CalsOrientation* orientation);

struct CalsHeaderMend {
    bool mended = false;
    std::vector<uint8_t> header;  // the 2048 bytes of the standard header
    int64_t bodyOffset = 0;       // where the coded data begins in the file
    // What departs from the standard header ("an unknown keyword \"docls\" in record 6"), or
    // why the header cannot be mended without a guess.
    std::vector<std::string> unusual;
    std::string refusal;
};

// Mends the header that `header` read from a file whose body begins with `firstBodyByte`
// (-1 for none).
CalsHeaderMend mendCalsHeader(const LenientCalsHeader& header, int32_t firstBodyByte);

// The unusual things joined into one sentence: "docls for doccls in record 6; ...".
std::string describeCalsHeaderMend(const CalsHeaderMend& mend);
