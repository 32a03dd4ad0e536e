// Which records a CALS header holds, and why it refuses the others.
#pragma once

namespace cals {

// True for rtype, rorient, rpelcnt and rdensty (in any spelling the reader takes): a save
// writes them from the image, whatever the records say.
bool isRasterKeyword(const char* keyword);

}  // namespace cals
