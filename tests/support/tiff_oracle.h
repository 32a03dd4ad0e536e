// libtiff as a reference Group 4 coder for the codec tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// A bi-level image: rows of `stride` bytes, most significant bit first, 1 = black.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::size_t stride = 0;
    std::vector<uint8_t> pixels;

    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), stride((w + 7) / 8), pixels(stride * h) {}
    uint8_t* row(int32_t y) { return pixels.data() + stride * std::size_t(y); }
    const uint8_t* row(int32_t y) const { return pixels.data() + stride * std::size_t(y); }
};

// libtiff's Group 4 code of `image` (one strip, fill order MSB first, 1 = black).
std::vector<uint8_t> libtiffEncode(const Image& image);

// libtiff's decoding of a Group 4 stream; false if libtiff reports an error.
bool libtiffDecode(const std::vector<uint8_t>& stream, int32_t width, int32_t height, Image& image);

// The same steps split for timing: a TIFF file in memory that holds `image` coded by libtiff,
// and the decoding of a single-strip TIFF file in memory into `image` (already sized).
std::vector<uint8_t> libtiffEncodeFile(const Image& image);
bool libtiffDecodeFile(const std::vector<uint8_t>& file, Image& image);
// A single-strip Group 4 TIFF file in memory around `stream`.
std::vector<uint8_t> wrapStream(const std::vector<uint8_t>& stream, int32_t width, int32_t height);

// A single-strip Group 4 page read from a TIFF file: its raw strip and its pixels.
struct Page {
    Image image;
    std::vector<uint8_t> stream;
};
bool readPage(const std::string& path, Page& page);

// libtiff's decoding of the first page of any bi-level TIFF (every compression, strips or
// tiles), 1 = black whatever the photometric; false if libtiff reports an error.
bool readBilevelPage(const std::string& path, Image& image);

}  // namespace oracle
