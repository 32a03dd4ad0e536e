// The gray ICC profile of a PDF/A output intent, built in from Debian's icc-profiles-free
// (Gray.icc), so that an export needs no file at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cals::exports {

extern const uint8_t grayProfile[];
extern const std::size_t grayProfileSize;

}  // namespace cals::exports
