// The host's ViewPerspective and what each value says in every format: the CALS orientation
// record (rorient: rotation, direction), the orientation bit of StreamDescriptor.flags that the
// record stands for when read, the TIFF Orientation tag and the PDF page turn. One table.
#pragma once

#include <cstdint>
#include <string>

#include "host/orientation.h"

struct CalsOrientation {
    int32_t rotation;
    int32_t direction;
};

struct ViewPerspectiveFacts {
    bool hasRecord;               // false for 6 only
    CalsOrientation orientation;  // the rorient values written; {-1, -1} for 6
    uint32_t bit;                 // the bit the record stands for when read; 0 for 2 and 6
    uint16_t tiffOrientation;     // where the stored first row and column stand upright
    int32_t clockwiseTurn;        // degrees that show the stored rows upright; -1: a mirror
};

// The facts of a ViewPerspective from 0 to 8, or null for any other value.
const ViewPerspectiveFacts* findViewPerspectiveFacts(ViewPerspective viewPerspective);

// The record written for a ViewPerspective; false for 6 and for values outside 0 to 8.
bool findCalsOrientation(ViewPerspective viewPerspective, CalsOrientation* orientation);

// The value of an rorient record as a header writes it: "090,270".
std::string rorientValue(const CalsOrientation& orientation);

// The orientation bit that a record read from a file stands for; 0 when it stands for none.
uint32_t orientationBitForCals(const CalsOrientation& orientation);
