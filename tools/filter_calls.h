// The filter's formats, reached through the public library (calsfilter/calsfilter.h); what they
// tell is given in the host's records, as fltInfo and fltLoad would give it.
#pragma once

#include <string>

#include "host/records.h"
#include "tools/host_bitmap.h"
#include "tools/image_formats.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

// What fltInfo says about a file: result 1 and a filled FileInfo, or the failure result.
// openFailed is set when the file service could not open the file (errno in systemError).
struct FilterIdentity {
    int32_t result = 0;
    FileInfo info{};
    bool openFailed = false;
    int systemError = 0;
    std::string readWarning;  // the library's cals_last_warning_message, or ""
};

FilterIdentity identifyWithFilter(const std::string& path);

// Loads into image: pixels, resolution, viewPerspective and the CALS text records.
Outcome loadWithFilter(const std::string& path, const ReadSettings& settings, HostBitmap& image);

// Where the coded data of a file of the filter's formats breaks, found by decoding its pieces
// one by one: "in tile 7 of 12 (rows 513 to 1024, columns 1 to 512)" or "at row 349 of 1100"; ""
// when no piece fails on its own.
std::string locateDamage(const std::string& path);
