// How calstool reads an image: the pixel limit, the gray threshold and the codec's threads.
#pragma once

#include <cstdint>

struct ReadSettings {
    int threshold = 128;       // gray or colour: a pixel darker than this (of 255) becomes black
    int32_t maxPixels = 0;     // largest width x height accepted; 0 for the codec's default
    int32_t codecThreads = 0;  // threads that code tiles; 0 for every core
};

struct WriteSettings {
    int32_t codecThreads = 0;  // threads that code tiles; 0 for every core
};
