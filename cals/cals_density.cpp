#include "cals/cals_density.h"

namespace {

struct DensityStep {
    int32_t highestResolution;
    int32_t density;
};

constexpr DensityStep densitySteps[] = {
    {220, 200}, {270, 240}, {350, 300}, {500, 400}, {900, 600},
};
constexpr int32_t highestDensity = 1200;

}  // namespace

int32_t quantiseCalsDensity(int32_t resolution) {
    for (const DensityStep& step : densitySteps) {
        if (resolution <= step.highestResolution) return step.density;
    }
    return highestDensity;
}
