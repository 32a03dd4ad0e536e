// Repairs a CALS file in memory: reads its header leniently and writes a standard header in
// front of the coded data, copied byte for byte. Refuses, giving nothing, when the coded data
// does not decode, unless asked to keep it anyway or to salvage what decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/file_check.h"
#include "check/findings.h"

struct RepairOptions {
    bool keepData = false;         // copy coded data that does not decode, and say so
    bool salvage = false;          // keep what decodes, the rest white
    int32_t dpi = 0;               // the resolution to record; 0 keeps the header's
    int32_t viewPerspective = -1;  // the orientation to record; -1 keeps the header's
    uint64_t maxPixels = CALS_DEFAULT_MAX_PIXELS;
};

struct RepairOutcome {
    int32_t result = 1;          // 1, or why nothing was written
    Findings findings;           // what the repair did, and why it refused
    std::vector<uint8_t> bytes;  // the repaired file
};

RepairOutcome repairFileData(const uint8_t* data, std::size_t size, const RepairOptions& options);
