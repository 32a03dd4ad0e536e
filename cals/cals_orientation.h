// The CALS orientation record (rorient: rotation, direction) and how it relates to the host's
// ViewPerspective and to the orientation bits of StreamDescriptor.flags.
#pragma once

#include <cstdint>

#include "host/orientation.h"

struct CalsOrientation {
    int32_t rotation;
    int32_t direction;
};

// The record written for a ViewPerspective; false for 6 and for values outside 0 to 8.
bool findCalsOrientation(ViewPerspective viewPerspective, CalsOrientation* orientation);

// The orientation bit that a record read from a file stands for; 0 when it stands for none.
uint32_t orientationBitForCals(const CalsOrientation& orientation);
