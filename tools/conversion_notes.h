// What an output cannot keep of the image it is given, in words: every lossy step of a
// conversion is named, so that nothing changes without the user being told.
#pragma once

#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/host_bitmap.h"
#include "tools/read_settings.h"

// The notes for writing image, read as facts say and changed as options say, in format.
std::vector<std::string> conversionNotes(const ImageFacts& facts, const HostBitmap& image,
                                         ImageFormat format, const ConvertOptions& options);
