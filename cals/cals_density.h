// The densities a CALS file records: the rdensty record of the text header and the density
// code of the ODA body (the code c means 1200 / c dots per inch). One table serves both.
#pragma once

#include <cstdint>

struct CalsDensity {
    int32_t dotsPerInch;  // 200, 240, 300, 400, 600 or 1200
    uint8_t odaCode;      // 6, 5, 4, 3, 2 or 1
};

// The density a bitmap resolution in dots per inch is written with.
CalsDensity quantiseDensity(int32_t resolution);

// rdensty's value for a bitmap resolution.
inline int32_t quantiseCalsDensity(int32_t resolution) {
    return quantiseDensity(resolution).dotsPerInch;
}

// The resolution that an ODA density code stands for when read, or `unknown` for another code.
int32_t resolutionOfOdaDensityCode(uint8_t code, int32_t unknown);
