// TIFF through Debian's libtiff: any TIFF that libtiff reads (bi-level directly, gray and colour
// through the threshold). The library's exports write TIFF.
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

// Every page's size, resolutions, orientation and bits per pixel.
Outcome describeTiffFile(const std::string& path, std::vector<PageDescription>& pages);
