// A host bitmap of our platform whose pixel rows are released with it.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace test_support {

class OwnedBitmap {
  public:
    OwnedBitmap();
    OwnedBitmap(int32_t width, int32_t height);
    ~OwnedBitmap();
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    Bitmap* get() { return &bitmap_; }
    const Bitmap& operator*() const { return bitmap_; }
    Bitmap* operator->() { return &bitmap_; }
    const Bitmap* operator->() const { return &bitmap_; }

  private:
    Bitmap bitmap_;
};

}  // namespace test_support
