#include "tests/platform/test_images.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/bitmap.h"

namespace platform_tests {

void fillRandom(Bitmap& bitmap, uint32_t seed, uint32_t blackIn256) {
    std::mt19937 random(seed);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x)
            setPixel(bitmap, x, y, random() % 256 < blackIn256);
    }
}

std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual) {
    std::ostringstream out;
    if (actual.pixels == nullptr) return "no pixels";
    if (expected.width != actual.width || expected.height != actual.height) {
        out << "size " << actual.width << " x " << actual.height << ", expected " << expected.width
            << " x " << expected.height;
        return out.str();
    }
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.stride * 8; ++x) {
            bool want = x < expected.width && pixelAt(expected, x, y);
            if (pixelAt(actual, x, y) != want) {
                out << "pixel (" << x << ", " << y << ") is " << (want ? "white" : "black");
                return out.str();
            }
        }
    }
    return "";
}

std::string corpusPath(const std::string& name) {
    return std::string(CALS_TEST_DATA_DIR) + "/" + name;
}

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile openTiff(const std::string& path) {
    TiffFile tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) throw std::runtime_error("cannot open " + path);
    if (TIFFNumberOfStrips(tiff.get()) != 1) throw std::runtime_error("not one strip: " + path);
    return tiff;
}

}  // namespace

void readTiffPage(const std::string& path, OwnedBitmap& bitmap) {
    TiffFile tiff = openTiff(path);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (bitmapAllocate(bitmap.get(), static_cast<int32_t>(width), static_cast<int32_t>(height)) !=
        1) {
        throw std::runtime_error("no bitmap for " + path);
    }
    std::size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    if (TIFFReadEncodedStrip(tiff.get(), 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) {
        throw std::runtime_error("cannot decode " + path);
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(bitmap->pixels + y * static_cast<std::size_t>(bitmap->stride),
                    &rows[y * rowBytes], rowBytes);
        // libtiff leaves the bits past the width as the data had them; our rows keep them white.
        if (width % 8 != 0)
            bitmap->pixels[y * static_cast<std::size_t>(bitmap->stride) + rowBytes - 1] &=
                static_cast<uint8_t>(0xFF00u >> (width % 8));
    }
}

std::vector<uint8_t> readTiffRawStrip(const std::string& path) {
    TiffFile tiff = openTiff(path);
    tmsize_t size = TIFFRawStripSize(tiff.get(), 0);
    std::vector<uint8_t> data(static_cast<std::size_t>(size));
    if (TIFFReadRawStrip(tiff.get(), 0, data.data(), size) != size) {
        throw std::runtime_error("cannot read the strip of " + path);
    }
    return data;
}

}  // namespace platform_tests
