// The warning of the last identify, load or locate call on this thread that read a file
// leniently (cals_last_warning_message).
#pragma once

#include <string>

namespace cals {

// Begins such a call: no warning until it reads leniently.
void clearLenientWarning();
void warnLeniently(const std::string& sentence);

}  // namespace cals
