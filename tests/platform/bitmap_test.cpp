/*
 * Checks how bitmap rows are sized, allocated, cleared and released, including that a refused
 * allocation leaves the bitmap as it was.
 */
#include "coding/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "coding/codec_results.h"

namespace {

TEST(Bitmap, RowsArePaddedToFourBytes) {
    struct Case {
        int32_t width;
        int32_t stride;
    };
    // A row takes one bit per pixel, rounded up to 32 bits: 2550 needs 80 groups of 4 bytes, 320
    // in all. For INT32_MAX, adding 31 before dividing would overflow 32 bits. Widths of 0 or less
    // give 0.
    for (Case c : {Case{1, 4}, Case{32, 4}, Case{33, 8}, Case{2550, 320}, Case{13600, 1700},
                   Case{INT32_MAX, 268435456}, Case{0, 0}, Case{-5, 0}}) {
        EXPECT_EQ(bitmapStride(c.width), c.stride) << c.width;
    }
}

TEST(Bitmap, AllocatesWhiteRowsAndReleases) {
    Bitmap bitmap{};
    bitmap.resolution = 300;
    ASSERT_EQ(bitmapAllocate(&bitmap, 2550, 3300), codecSuccess);
    EXPECT_EQ(bitmap.width, 2550);
    EXPECT_EQ(bitmap.height, 3300);
    EXPECT_EQ(bitmap.stride, 320);
    EXPECT_EQ(bitmap.resolution, 300);
    ASSERT_NE(bitmap.pixels, nullptr);
    uint8_t* end = bitmap.pixels + 320 * 3300;
    EXPECT_TRUE(std::all_of(bitmap.pixels, end, [](uint8_t byte) { return byte == 0; }));
    // A second allocation replaces the first rows.
    bitmap.pixels[0] = 0xFF;
    // The 0xFF written above must not show up in the new rows.
    ASSERT_EQ(bitmapAllocate(&bitmap, 33, 2), codecSuccess);
    EXPECT_EQ(bitmap.stride, 8);
    EXPECT_EQ(bitmap.pixels[0], 0);
    bitmapRelease(&bitmap);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.pixelSlot, 0u);
    // A second release and a null pointer must both do nothing.
    bitmapRelease(&bitmap);
    bitmapRelease(nullptr);
}

TEST(Bitmap, RefusesSizesOfZeroOrLessWithoutTouchingTheBitmap) {
    Bitmap bitmap{};
    // A marker that shows whether a refused call wrote to the bitmap.
    bitmap.width = 7;
    EXPECT_EQ(bitmapAllocate(&bitmap, 0, 10), codecBadArguments);
    EXPECT_EQ(bitmapAllocate(&bitmap, 10, -1), codecBadArguments);
    EXPECT_EQ(bitmapAllocate(nullptr, 10, 10), codecBadArguments);
    EXPECT_EQ(bitmap.width, 7);
    EXPECT_EQ(bitmap.pixels, nullptr);
}

}  // namespace
