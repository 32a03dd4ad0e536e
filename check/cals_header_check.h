// Checks a CALS text header: what the filter's strict reader makes of it (errors where it
// refuses the header or would read it wrongly) and every departure from the conventions
// (warnings), each at the byte it concerns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cals/cals_header_lenient.h"
#include "cals/cals_kind.h"
#include "check/findings.h"

// What the strict reader made of the header, for the checks of the body.
struct StrictCalsReading {
    bool accepted = false;   // the reader returned success
    bool kindNamed = false;  // an rtype record said which type
    CalsKind kind = calsKindType1;
    int32_t width = 0, height = 0, resolution = 0;
    uint32_t orientationBits = 0;
};

StrictCalsReading checkCalsTextHeader(const uint8_t* data, std::size_t size,
                                      const LenientCalsHeader& header, Findings& findings);

// The densities a CALS header conventionally records.
bool isCalsDensityStep(int64_t density);
// Whether a rotation and direction pair is one of the eight orientations.
bool isCalsOrientation(int64_t rotation, int64_t direction);
