/*
 * Describes a one-bit page from the arguments, runs it through fltSave against the in-memory files
 * and scripted codec, and returns the bytes stored.
 */
#include "tests/filter/scripted_saves.h"

#include <gtest/gtest.h>

#include "filter/entry_points.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"

std::vector<uint8_t> savedThroughDoubles(int32_t format, int32_t width, int32_t height,
                                         int32_t resolution, int32_t viewPerspective) {
    doubles::files().reset();
    doubles::codec().reset();
    Bitmap bitmap{};
    bitmap.pixels = doubles::placeholderPixels();
    bitmap.width = width;
    bitmap.height = height;
    bitmap.resolution = resolution;
    bitmap.viewPerspective = viewPerspective;
    SaveRequest request{};
    request.fileName = "saved.img";
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    // Not ASSERT_EQ, which needs a void function: after a failed save the caller still gets the
    // contents.
    EXPECT_EQ(fltSave(&request), resultSuccess);
    return doubles::files().contents("saved.img");
}
