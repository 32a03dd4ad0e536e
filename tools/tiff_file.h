// TIFF through Debian's libtiff: any TIFF that libtiff reads (bi-level directly, gray and colour
// through the threshold); written as one strip of Group 4 data, min-is-white, with the
// resolution and, for a stored image that is not upright, the orientation.
#pragma once

#include <string>

#include "tools/host_bitmap.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

Outcome readTiffFile(const std::string& path, const ReadSettings& settings, HostBitmap& image);
Outcome writeTiffFile(const std::string& path, const HostBitmap& image);
