// Bi-level images for seeds: pieces of the corpus pages, and their Group 4 code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/seeds/seed_bytes.h"

namespace seeds {

// Rows of `stride` bytes, most significant bit first, 1 = black.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    Bytes pixels;
};

// A page of the corpus, decoded by libtiff; empty when it cannot be read.
Image readCorpusPage(const std::string& path);
// The raw Group 4 strip of a single-strip corpus page, with its size.
bool readCorpusStrip(const std::string& path, Bytes& strip, int32_t& width, int32_t& height);
// The piece of `page` at (left, top), `width` x `height`; white beyond the page.
Image cropImage(const Image& page, int32_t left, int32_t top, int32_t width, int32_t height);
// Our codec's Group 4 code of the image; empty when the codec refuses it.
Bytes encodeImage(const Image& image);

}  // namespace seeds
