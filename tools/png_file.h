// PNG through Debian's libpng: any PNG is read (gray, colour and transparency through the
// threshold, over white). The library's exports write PNG.
#pragma once

#include <string>

#include "tools/host_bitmap.h"
#include "tools/image_description.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

Outcome readPngFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                    ImageFacts& facts);

Outcome describePngFile(const std::string& path, PageDescription& page);
