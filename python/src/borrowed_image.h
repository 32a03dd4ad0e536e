// An image for the library to read (a save, an export page) over the caller's packed rows:
// nothing is copied but the records, unless bits beyond a row's last pixel are set, which are
// cleared in a copy so that they never reach a file as black.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "calsfilter/calsfilter.h"

namespace calspy {

using RecordList = std::vector<std::pair<std::string, std::string>>;

class BorrowedImage {
  public:
    BorrowedImage(const PackedView& rows, int32_t xDpi, int32_t yDpi, int32_t viewPerspective,
                  const RecordList& records);
    BorrowedImage(const BorrowedImage&) = delete;
    BorrowedImage& operator=(const BorrowedImage&) = delete;

    const cals_image* c() const noexcept { return &image_; }
    const PackedView& rows() const noexcept { return rows_; }

  private:
    PackedView rows_;
    std::vector<uint8_t> cleanCopy_;
    std::vector<std::string> keywords_, values_;
    std::vector<cals_record> records_;
    cals_image image_;
};

}  // namespace calspy
