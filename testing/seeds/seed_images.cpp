/*
 * Reads corpus TIFF pages and makes smaller images and Group 4 code from them. A page decoded by
 * readCorpusPage() can be cut by cropImage() and coded by encodeImage(), while readCorpusStrip()
 * takes the coded bytes as they lie in the file. The functions share no state, and each reader
 * closes the TIFF it opened.
 */
#include "testing/seeds/seed_images.h"

#include <tiffio.h>

#include "codec/g4codec.h"

namespace seeds {

Image readCorpusPage(const std::string& path) {
    Image image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return image;
    uint32_t width = 0, height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    // Rows are padded to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes.
    image.stride = (image.width + 31) / 32 * 4;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 0);
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* line = image.pixels.data() + static_cast<std::size_t>(row) * image.stride;
        if (TIFFReadScanline(tiff, line, row, 0) < 0) {
            image = Image();
            break;
        }
        // In such files 1 means white, so the row is inverted to make 1 black; the padding bits
        // are inverted with it.
        if (photometric == PHOTOMETRIC_MINISBLACK) {
            for (int32_t i = 0; i < image.stride; ++i) line[i] = static_cast<uint8_t>(~line[i]);
        }
    }
    TIFFClose(tiff);
    return image;
}

bool readCorpusStrip(const std::string& path, Bytes& strip, int32_t& width, int32_t& height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    // Only with a single strip do its raw bytes code the whole page.
    bool ok = TIFFNumberOfStrips(tiff) == 1;
    if (ok) {
        tmsize_t size = TIFFRawStripSize(tiff, 0);
        strip.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        ok = size > 0 && TIFFReadRawStrip(tiff, 0, strip.data(), size) == size;
    }
    TIFFClose(tiff);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return ok;
}

Image cropImage(const Image& page, int32_t left, int32_t top, int32_t width, int32_t height) {
    Image piece;
    piece.width = width;
    piece.height = height;
    piece.stride = (width + 31) / 32 * 4;
    piece.pixels.assign(static_cast<std::size_t>(piece.stride) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        int32_t sourceY = top + y;
        if (sourceY >= page.height) break;
        // Pixels beyond the right or bottom edge keep the zero they were filled with, which is
        // white: from a page 100 wide, left 90 and width 20 copy ten columns and leave ten white.
        // left and top must not be negative.
        for (int32_t x = 0; x < width && left + x < page.width; ++x) {
            int32_t sourceX = left + x;
            uint8_t bit =
                page.pixels[static_cast<std::size_t>(sourceY) * page.stride + sourceX / 8] &
                (0x80 >> (sourceX % 8));
            if (bit)
                piece.pixels[static_cast<std::size_t>(y) * piece.stride + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return piece;
}

Bytes encodeImage(const Image& image) {
    Bytes code;
    if (g4::encode(image.pixels.data(), static_cast<std::size_t>(image.stride), image.width,
                   image.height, code) != g4::statusOk)
        code.clear();
    return code;
}

}  // namespace seeds
