// The filter's result codes. Every entry point and every loading and saving routine returns
// resultSuccess or one of these; results of the codec service are passed on as they come.
#pragma once

#include <cstdint>

using ResultCode = int32_t;

constexpr ResultCode resultSuccess = 1;
constexpr ResultCode resultNoMemory = -1;
constexpr ResultCode resultWriteFailed = -5;
constexpr ResultCode resultReadFailed = -7;
constexpr ResultCode resultNoFileName = -8;
constexpr ResultCode resultBadFormat = -9;
constexpr ResultCode resultOpenFailed = -10;
constexpr ResultCode resultNotSupported = -13;
constexpr ResultCode resultCreateFailed = -14;
constexpr ResultCode resultUnknownFormat = -16;
constexpr ResultCode resultBadBitsPerPixel = -27;
