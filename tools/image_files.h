// Reading any image that calstool knows, recognised by its content.
#pragma once

#include <string>

#include "tools/host_bitmap.h"
#include "tools/image_formats.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

// The filter's formats first (through fltInfo and fltLoad), then PBM, PNG and TIFF by their
// first bytes. facts tells which format the file held, its resolutions and its pages.
Outcome readImageFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                      ImageFacts& facts);

// The format of a file that is neither of the filter's formats, by its first bytes.
std::optional<ImageFormat> recogniseLibraryFile(const std::string& path);

// Why the filter and the image libraries both turn the file down, in words.
Outcome notRecognised(const std::string& path, int32_t filterResult);
