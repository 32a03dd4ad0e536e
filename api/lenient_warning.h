// The warning of the last identify, load or locate call on this thread that read a file
// leniently (cals_last_warning_message).
#pragma once

#include <string>

#include "calsfilter/calsfilter.h"

extern "C" {
// Sets the calling thread's lenient-reading warning (null clears it). Exported for the other
// libraries of the project (the exports begin each added file with a clear one), not a public
// call.
CALS_API void cals_set_warning_message(const char* sentence);
}

namespace cals {

// Begins such a call: no warning until it reads leniently.
void clearLenientWarning();
void warnLeniently(const std::string& sentence);

}  // namespace cals
