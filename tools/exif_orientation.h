// The Orientation of an EXIF block, as a JPEG's APP1 marker holds it: "Exif\0\0" and then a
// small TIFF (header and first directory) whose tag 274 has the same meaning as a TIFF's.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 to 8, or 0 where the block holds no such tag or is not EXIF. Every offset is checked
// against `size`: the bytes come from outside.
int32_t exifOrientation(const uint8_t* data, std::size_t size);
