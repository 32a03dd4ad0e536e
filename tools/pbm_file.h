// Netpbm images through Debian's libnetpbm: any PBM, PGM or PPM image is read (gray and colour
// through the threshold), a file of several images page by page; PBM is written.
#pragma once

#include <string>
#include <vector>

#include "tools/host_bitmap.h"
#include "tools/image_description.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

Outcome readNetpbmFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                       ImageFacts& facts);
Outcome writePbmFile(const std::string& path, const HostBitmap& image);

// Every image of the file, one after the other, as pages.
Outcome describeNetpbmFile(const std::string& path, std::vector<PageDescription>& pages);
