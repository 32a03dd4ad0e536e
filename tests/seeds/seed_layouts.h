// Hand-made files in layouts that our savers never write: other keywords and record orders,
// the forms of BER lengths that the readers accept, the short-profile layout, an oriented ODA
// document, tile files with big-endian resolution, numbered tables and no orientation mark.
#pragma once

#include <string>
#include <vector>

#include "tests/seeds/seed_bytes.h"

namespace seeds {

struct Seed {
    std::string name;
    Bytes bytes;
};

// `tiles` holds the coded 512 x 512 tiles of an image of width x height pixels, across then
// down (placeholder bytes when the codec cannot code them).
struct TiledImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Bytes> tiles;
};

std::vector<Seed> handMadeContainers(const TiledImage& image, const Bytes& streamCode,
                                     const std::string& scratchFile);

}  // namespace seeds
