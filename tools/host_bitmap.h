// A host Bitmap that owns its pixel rows: 1 bit per pixel, most significant bit first,
// 1 = black, rows padded to a multiple of 4 bytes, top row first. Rows come from the platform
// (an image calstool makes) or from a load through the public library, with the CALS text
// records the file held.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "host/records.h"

class HostBitmap {
  public:
    using Record = std::pair<std::string, std::string>;  // keyword, value

    HostBitmap();
    ~HostBitmap();
    HostBitmap(HostBitmap&& other) noexcept;
    HostBitmap& operator=(HostBitmap&& other) noexcept;
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    // White rows of width x height; 1 or the platform's failure code. Keeps resolution and
    // viewPerspective.
    int32_t allocate(int32_t width, int32_t height);

    // Takes over the pixels and records of a library load, leaving `loaded` empty.
    void adopt(cals_image& loaded);

    // The bitmap's size, rows, resolution and viewPerspective.
    Bitmap& record() { return bitmap_; }
    const Bitmap& record() const { return bitmap_; }

    // The CALS text records of the file it was loaded from; none for other files.
    const std::vector<Record>& calsRecords() const { return records_; }

    int32_t width() const { return bitmap_.width; }
    int32_t height() const { return bitmap_.height; }
    int32_t stride() const { return bitmap_.stride; }
    bool hasPixels() const { return bitmap_.pixels != nullptr; }
    uint8_t* row(int32_t y) { return bitmap_.pixels + static_cast<std::size_t>(y) * stride(); }
    const uint8_t* row(int32_t y) const {
        return bitmap_.pixels + static_cast<std::size_t>(y) * stride();
    }

    bool black(int32_t x, int32_t y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void setBlack(int32_t x, int32_t y) { row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

  private:
    void release();
    void takeFrom(HostBitmap& other);

    Bitmap bitmap_;
    bool libraryPixels_ = false;  // released through the library that allocated them
    std::vector<Record> records_;
};
