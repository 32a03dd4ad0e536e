// Where a seek counts from, with the values of the C run-time's lseek: the host's file service
// and every byte stream of the filter use them.
#pragma once

#include <cstdint>

constexpr int32_t seekFromStart = 0;
constexpr int32_t seekFromCurrent = 1;
constexpr int32_t seekFromEnd = 2;
