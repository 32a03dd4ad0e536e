/*
 * Turns corpus pages into material for seeds: a page is read through the TIFF oracle, either as
 * pixels or as its raw Group 4 strip, a rectangle can be cut from the pixels, and an image can be
 * coded again. Failure shows as an empty result or as false, so callers test for that before going
 * on.
 */
#include "tests/seeds/seed_images.h"

#include <algorithm>
#include <utility>

#include "codec/g4codec.h"
#include "tests/support/tiff_oracle.h"

namespace seeds {

Image readCorpusPage(const std::string& path) {
    Image image;
    oracle::Page page;
    if (!oracle::readPage(path, page)) return image;
    image.width = page.image.width;
    image.height = page.image.height;
    // Rounds each row up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8. The oracle's
    // rows keep their own stride, hence the copy row by row.
    image.stride = (image.width + 31) / 32 * 4;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * image.height, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        std::copy(page.image.row(y), page.image.row(y) + page.image.stride,
                  image.pixels.data() + static_cast<std::size_t>(y) * image.stride);
    }
    return image;
}

bool readCorpusStrip(const std::string& path, Bytes& strip, int32_t& width, int32_t& height) {
    oracle::Page page;
    // On failure the three outputs keep the values the caller gave them.
    if (!oracle::readPage(path, page) || page.stream.empty()) return false;
    strip = std::move(page.stream);
    width = page.image.width;
    height = page.image.height;
    return true;
}

Image cropImage(const Image& page, int32_t left, int32_t top, int32_t width, int32_t height) {
    Image piece;
    piece.width = width;
    piece.height = height;
    piece.stride = (width + 31) / 32 * 4;
    // Zero bytes are white, so the loops set only black bits and may stop at the page's edges.
    // `left` and `top` must not be negative.
    piece.pixels.assign(static_cast<std::size_t>(piece.stride) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        int32_t sourceY = top + y;
        if (sourceY >= page.height) break;
        for (int32_t x = 0; x < width && left + x < page.width; ++x) {
            int32_t sourceX = left + x;
            // With left 10 and x 3, sourceX is 13: mask 0x04 of byte 1 is tested, and mask 0x10 of
            // byte 0 is set in the piece.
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
