// JPEG scans through Debian's libjpeg-turbo: read as gray levels (colour converted by the
// library) and made bi-level through the threshold, with the JFIF resolution and the EXIF
// Orientation. Never written.
#pragma once

#include <string>

#include "tools/host_bitmap.h"
#include "tools/image_description.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

Outcome readJpegFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                     ImageFacts& facts);
Outcome describeJpegFile(const std::string& path, PageDescription& page);
