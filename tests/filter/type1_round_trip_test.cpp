// CALS Type 1 files through the filter with our real host: file service, codec and bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/filter/host_images.h"

namespace {

using host_images::load;
using host_images::OwnedBitmap;
using host_images::save;

// fltInfo works on a file that is already open, so this helper owns the handle and closes it
// whatever the result. A path that cannot be opened is reported as resultOpenFailed before the
// filter is asked.
ResultCode identify(const std::string& path, FileInfo* info) {
    int32_t file = fileOpen(path.c_str(), fileFlagsForLoad, fileModeRead);
    if (file < 0) return resultOpenFailed;
    InfoRequest request{};
    request.file = file;
    request.info = info;
    ResultCode result = fltInfo(&request);
    fileClose(file);
    return result;
}

TEST(CalsType1RoundTrip, EveryViewPerspectiveLoadsBackAsSaved) {
    host_images::TempFolder folder;
    for (int32_t view : {0, 1, 2, 3, 4, 5, 7, 8}) {
        OwnedBitmap original(1203, 877);
        host_images::drawPattern(*original.get(), static_cast<uint32_t>(view));
        // A resolution of 333 does not survive the trip: both the load and the description below
        // give 300. The other properties compared here must come back as they were saved.
        original->resolution = 333;
        original->viewPerspective = view;
        std::string path = folder.path("page" + std::to_string(view) + ".cal");
        ASSERT_EQ(save(path, original.get()), resultSuccess) << view;
        // Saving must leave the caller's bitmap as it was, including the view that goes into the
        // file.
        EXPECT_EQ(original->viewPerspective, view);

        OwnedBitmap loaded;
        FileInfo info{};
        ASSERT_EQ(load(path, loaded, &info), resultSuccess) << view;
        EXPECT_EQ(host_images::compareBitmaps(*original, *loaded), "") << view;
        EXPECT_EQ(loaded->resolution, 300) << view;
        EXPECT_EQ(loaded->viewPerspective, view) << view;

        ASSERT_EQ(identify(path, &info), resultSuccess) << view;
        EXPECT_EQ(info.format, formatCalsType1);
        EXPECT_EQ(info.viewPerspective, view);
        EXPECT_EQ(info.xResolution, 300);
    }
}

TEST(CalsType1RoundTrip, DescribesTheUsualPageExactly) {
    host_images::TempFolder folder;
    OwnedBitmap page(2550, 3300);
    host_images::drawPattern(*page.get(), 7);
    page->resolution = 300;
    page->viewPerspective = 3;
    std::string path = folder.path("page.cal");
    ASSERT_EQ(save(path, page.get()), resultSuccess);

    FileInfo info;
    // With every byte preset to 0xAB, a field that fltInfo forgets to fill shows up as a wrong
    // value instead of passing as zero. This matters most for reserved64, which is expected to be
    // 0.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(identify(path, &info), resultSuccess);
    EXPECT_EQ(info.format, 50);
    EXPECT_STREQ(info.name, "CALS Raster");
    EXPECT_EQ(info.width, 2550);
    EXPECT_EQ(info.height, 3300);
    EXPECT_EQ(info.bitsPerPixel, 1);
    // Rows are counted in whole 4-byte units: 2550 bits need 80 units or 320 bytes, and 320 x 3300
    // is 1056000.
    EXPECT_EQ(info.imageBytes, 1056000u);
    EXPECT_EQ(info.xResolution, 300);
    EXPECT_EQ(info.yResolution, 300);
    EXPECT_EQ(info.viewPerspective, 3);
    EXPECT_EQ(info.reserved64, 0);
}

TEST(CalsType1RoundTrip, SmallestAndOddSizes) {
    host_images::TempFolder folder;
    struct Size {
        int32_t width;
        int32_t height;
    };
    // The widths 33 and 4097 lie one pixel past a multiple of 32, so the last unit of each row
    // holds a single pixel.
    for (const Size& size : {Size{1, 1}, Size{33, 2}, Size{4097, 3}}) {
        OwnedBitmap original(size.width, size.height);
        host_images::drawPattern(*original.get(), 3);
        std::string path = folder.path("odd.cal");
        ASSERT_EQ(save(path, original.get()), resultSuccess);
        OwnedBitmap loaded;
        FileInfo info{};
        ASSERT_EQ(load(path, loaded, &info), resultSuccess);
        EXPECT_EQ(host_images::compareBitmaps(*original, *loaded), "") << size.width;
    }
}

TEST(CalsType1RoundTrip, ACorruptStreamReachesTheHostAsTheCodecsFailure) {
    host_images::TempFolder folder;
    OwnedBitmap original(300, 200);
    host_images::drawPattern(*original.get(), 1);
    std::string path = folder.path("cut.cal");
    ASSERT_EQ(save(path, original.get()), resultSuccess);
    // Keep the header and two bytes of the stream.
    std::filesystem::resize_file(path, 2050);
    OwnedBitmap loaded;
    FileInfo info{};
    // A Group 4 row takes at least one bit, so the 16 bits left cannot describe 200 rows. The test
    // asks for a negative result without fixing which one.
    EXPECT_LT(load(path, loaded, &info), 0);
}

}  // namespace
