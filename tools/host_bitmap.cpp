#include "tools/host_bitmap.h"

#include <cstring>

#include "platform/bitmap.h"

HostBitmap::HostBitmap() {
    std::memset(&bitmap_, 0, sizeof bitmap_);
}

HostBitmap::~HostBitmap() {
    bitmapRelease(&bitmap_);
}

HostBitmap::HostBitmap(HostBitmap&& other) noexcept : HostBitmap() {
    std::memcpy(&bitmap_, &other.bitmap_, sizeof bitmap_);
    std::memset(&other.bitmap_, 0, sizeof other.bitmap_);
}

HostBitmap& HostBitmap::operator=(HostBitmap&& other) noexcept {
    if (this != &other) {
        bitmapRelease(&bitmap_);
        std::memcpy(&bitmap_, &other.bitmap_, sizeof bitmap_);
        std::memset(&other.bitmap_, 0, sizeof other.bitmap_);
    }
    return *this;
}

int32_t HostBitmap::allocate(int32_t width, int32_t height) {
    return bitmapAllocate(&bitmap_, width, height);
}
