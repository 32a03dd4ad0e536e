#include "tests/support/owned_bitmap.h"

#include <stdexcept>

#include "coding/bitmap.h"

namespace test_support {

OwnedBitmap::OwnedBitmap() : bitmap_{} {}

OwnedBitmap::OwnedBitmap(int32_t width, int32_t height) : bitmap_{} {
    if (bitmapAllocate(&bitmap_, width, height) != 1) throw std::runtime_error("no bitmap");
}

OwnedBitmap::~OwnedBitmap() {
    bitmapRelease(&bitmap_);
}

}  // namespace test_support
