// Results of our codec service, the Group 4 codec's own codes included. The filter passes them
// to the host unchanged.
#pragma once

#include <cstdint>

#include "codec/g4codec.h"

constexpr int32_t codecSuccess = 1;
constexpr int32_t codecInvalidCode = g4::statusInvalidCode;            // -101
constexpr int32_t codecRunPastLineEnd = g4::statusRunPastLineEnd;      // -102
constexpr int32_t codecDataEndedEarly = g4::statusDataEndedEarly;      // -103
constexpr int32_t codecUncompressedMode = g4::statusUncompressedMode;  // -104
constexpr int32_t codecBadArguments = g4::statusBadArguments;          // -105
constexpr int32_t codecNoMemory = g4::statusNoMemory;                  // -110
constexpr int32_t codecShortRead = -111;
constexpr int32_t codecShortWrite = -112;
constexpr int32_t codecImageTooLarge = -113;

// The default pixel limit of a decoded bitmap: admits a 1200 dpi E-size sheet (40800 x 52800).
constexpr uint64_t defaultPixelLimit = 2200000000ull;
