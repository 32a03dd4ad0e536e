// TIFF through Debian's libtiff: any TIFF that libtiff reads (bi-level directly, gray and colour
// through the threshold); written as one strip of Group 4 data, min-is-white, with the
// resolution and, for a stored image that is not upright, the orientation.
#pragma once

#include <string>
#include <vector>

#include "tools/host_bitmap.h"
#include "tools/image_description.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

// A file of several pages is read only with settings.page choosing one of them; facts.pages
// tells how many it holds.
Outcome readTiffFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                     ImageFacts& facts);
Outcome writeTiffFile(const std::string& path, const WriteSettings& settings,
                      const HostBitmap& image);

// Every page's size, resolutions, orientation and bits per pixel.
Outcome describeTiffFile(const std::string& path, std::vector<PageDescription>& pages);
