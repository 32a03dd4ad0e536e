// Bi-level images for seeds: pieces of the corpus pages, and their Group 4 code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/seeds/seed_bytes.h"
#include "tests/support/tiff_oracle.h"

namespace seeds {

// The tests' one bi-level image; fuzz seed images keep rows padded to 4 bytes, as the host's are.
using Image = oracle::Image;

// A page of the corpus, decoded by libtiff; empty when it cannot be read.
Image readCorpusPage(const std::string& path);
// The raw Group 4 strip of a single-strip corpus page, with its size.
bool readCorpusStrip(const std::string& path, Bytes& strip, int32_t& width, int32_t& height);
// The piece of `page` at (left, top), `width` x `height`; white beyond the page.
Image cropImage(const Image& page, int32_t left, int32_t top, int32_t width, int32_t height);
// Our codec's Group 4 code of the image; empty when the codec refuses it.
Bytes encodeImage(const Image& image);

}  // namespace seeds
