// How calstool reads an image, and what a reader found besides the pixels.
#pragma once

#include <cstdint>

#include "tools/image_formats.h"

struct ReadSettings {
    int threshold = 128;       // gray or colour: a pixel darker than this (of 255) becomes black
    int64_t maxPixels = 0;     // largest width x height accepted; 0 for the codec's default
    int32_t codecThreads = 0;  // threads that code tiles; 0 for every core
    int32_t page = 0;          // the page of a multi-page file, from 1; 0 when none was chosen
};

// What the file held besides its pixels.
struct ImageFacts {
    ImageFormat format = ImageFormat::pbm;
    int32_t width = 0, height = 0;  // of the first page
    int32_t xResolution = 0;        // dots per inch; 0 when the file records none
    int32_t yResolution = 0;
    bool bilevel = true;  // stored with 1 bit per pixel, so no threshold was applied
    int32_t pages = 1;
};
