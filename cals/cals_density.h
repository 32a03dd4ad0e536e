// The density record (rdensty) as the writer quantises it.
#pragma once

#include <cstdint>

// One of 200, 240, 300, 400, 600 and 1200 for a bitmap resolution in dots per inch.
int32_t quantiseCalsDensity(int32_t resolution);
