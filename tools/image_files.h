// Reading any image that calstool knows, recognised by its content, and writing one in a
// chosen format.
#pragma once

#include <string>

#include "tools/host_bitmap.h"
#include "tools/image_formats.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

// The filter's formats first (through fltInfo and fltLoad), then PBM, PNG and TIFF by their
// first bytes. found tells which format the file held.
Outcome readImageFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                      ImageFormat& found);

Outcome writeImageFile(const std::string& path, ImageFormat format, const WriteSettings& settings,
                       HostBitmap& image);
