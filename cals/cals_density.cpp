/*
 * Rounds resolutions to recordable densities and turns density codes back into resolutions, both
 * from one ascending table with the highest density held apart.
 */
#include "cals/cals_density.h"

namespace {

struct DensityStep {
    int32_t highestResolution;
    CalsDensity density;
};

constexpr DensityStep densitySteps[] = {
    {220, {200, 6}}, {270, {240, 5}}, {350, {300, 4}}, {500, {400, 3}}, {900, {600, 2}},
};
constexpr CalsDensity highestDensity = {1200, 1};

}  // namespace

CalsDensity quantiseDensity(int32_t resolution) {
    for (const DensityStep& step : densitySteps) {
        // The first bound that holds wins: 250 fails 220, passes 270 and gives 240.
        if (resolution <= step.highestResolution) return step.density;
    }
    return highestDensity;
}

int32_t resolutionOfOdaDensityCode(uint8_t code, int32_t unknown) {
    if (code == highestDensity.odaCode) return highestDensity.dotsPerInch;
    for (const DensityStep& step : densitySteps) {
        if (code == step.density.odaCode) return step.density.dotsPerInch;
    }
    return unknown;
}
