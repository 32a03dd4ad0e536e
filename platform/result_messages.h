// One sentence for every filter and codec service result code.
#pragma once

#include <cstdint>

extern "C" const char* describeResult(int32_t result);
