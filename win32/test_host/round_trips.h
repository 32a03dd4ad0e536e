// The images each format is tried with, and what a format gives back.
#pragma once

#include <cstdint>
#include <vector>

#include "test_images.h"

const char* formatName(int32_t format);
bool isCals(int32_t format);

struct RoundTrip {
    TestImage image;
    int32_t savedViewPerspective;
    int32_t resolution;
    int32_t loadedViewPerspective;
};

// A drawing over several tiles, noise whose tiles code longer than they are, and a tiny image.
std::vector<RoundTrip> roundTripsFor(int32_t format);
