/*
 * Manages a Bitmap whose rows come from one of two allocators, with libraryPixels_ recording which
 * one must free them. Allocating, adopting, moving and destroying all keep that flag in step with
 * the pixels, so each block is freed once and by its own side.
 */
#include "tools/host_bitmap.h"

#include <cstring>

#include "coding/bitmap.h"

HostBitmap::HostBitmap() {
    std::memset(&bitmap_, 0, sizeof bitmap_);
}

HostBitmap::~HostBitmap() {
    release();
}

HostBitmap::HostBitmap(HostBitmap&& other) noexcept : HostBitmap() {
    takeFrom(other);
}

HostBitmap& HostBitmap::operator=(HostBitmap&& other) noexcept {
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

int32_t HostBitmap::allocate(int32_t width, int32_t height) {
    // Library rows go back to the library first, as the platform's allocator did not make them.
    if (libraryPixels_) release();
    return bitmapAllocate(&bitmap_, width, height);
}

void HostBitmap::adopt(cals_image& loaded) {
    release();
    bitmap_.width = loaded.width;
    bitmap_.height = loaded.height;
    bitmap_.stride = loaded.stride;
    bitmap_.pixels = loaded.pixels;
    bitmap_.resolution = loaded.x_dpi;
    bitmap_.viewPerspective = loaded.view_perspective;
    libraryPixels_ = true;
    records_.clear();
    for (std::size_t i = 0; i < loaded.record_count; ++i)
        records_.emplace_back(loaded.records[i].keyword, loaded.records[i].value);
    // The rows now belong to this bitmap; with the pointer cleared, the call below frees only what
    // else the load holds, its records already copied.
    loaded.pixels = nullptr;
    cals_image_free(&loaded);
}

void HostBitmap::release() {
    if (libraryPixels_) {
        cals_image pixels{};
        pixels.pixels = bitmap_.pixels;
        cals_image_free(&pixels);
        bitmap_.pixelSlot = 0;
        libraryPixels_ = false;
    } else {
        bitmapRelease(&bitmap_);
    }
}

void HostBitmap::takeFrom(HostBitmap& other) {
    std::memcpy(&bitmap_, &other.bitmap_, sizeof bitmap_);
    // Leaves the source without pixels, so its destructor cannot free the moved rows.
    std::memset(&other.bitmap_, 0, sizeof other.bitmap_);
    libraryPixels_ = other.libraryPixels_;
    other.libraryPixels_ = false;
    records_ = std::move(other.records_);
    other.records_.clear();
}
