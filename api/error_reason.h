// Why a public call failed: the result and its sentence, kept per thread until the thread's
// next failure (cals_last_error, cals_last_error_message). Code that knows why a call fails
// says so with failBecause; a public call that fails without a reason gets cals_strerror's.
#pragma once

#include <string>

#include "calsfilter/calsfilter.h"

extern "C" {
// Records `result` and `sentence` as the calling thread's last failure; returns `result`.
// Exported for the other libraries of the project (exports, checks), not a public call.
CALS_API int cals_set_error_reason(int result, const char* sentence);
// How many reasons this thread has recorded so far: a call that sees the count unchanged at
// its end recorded none.
CALS_API unsigned long cals_error_reason_count(void);
}

namespace cals {

inline int failBecause(int result, const std::string& sentence) {
    return cals_set_error_reason(result, sentence.c_str());
}

// Ends a public call: a failure that recorded no reason of its own (or one of another result)
// gets the result's general sentence.
inline int reportedResult(int result, unsigned long reasonsBefore) {
    if (result >= 0) return result;
    if (cals_error_reason_count() == reasonsBefore || cals_last_error() != result)
        cals_set_error_reason(result, cals_strerror(result));
    return result;
}

// Runs a public call and reports its result as above.
template <typename Call>
int reportingCall(Call call) {
    const unsigned long before = cals_error_reason_count();
    return reportedResult(call(), before);
}

}  // namespace cals
