// What a PBM output, which calstool writes itself, cannot keep of the image it is given, in
// words (the library says it for the formats it writes).
#pragma once

#include <string>
#include <vector>

#include "tools/host_bitmap.h"

// The notes for writing image as PBM: its orientation and resolution are not recorded.
std::vector<std::string> pbmNotes(const HostBitmap& image);
