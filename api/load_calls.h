// The settings of a load taken from the public options.
#pragma once

#include <cstdint>

#include "calsfilter/calsfilter.h"

namespace cals {

struct LoadSettings {
    uint64_t pixelLimit;
    unsigned threads;
};

// CALS_OK, or CALS_E_INVALID_ARGUMENT for a negative thread count.
int readLoadOptions(const cals_load_options* options, LoadSettings* settings);
// 0 or less asks for one thread per core.
unsigned threadsFor(int32_t requested);

}  // namespace cals
