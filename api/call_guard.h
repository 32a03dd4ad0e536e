// The boundary of every public call: no exception leaves the library, and a failure leaves its
// reason for cals_last_error_message.
#pragma once

#include <new>

#include "api/error_reason.h"
#include "calsfilter/calsfilter.h"

namespace cals {

template <typename Call>
int guardCall(Call call) {
    return reportingCall([&]() -> int {
        try {
            return call();
        } catch (const std::bad_alloc&) {
            return CALS_E_CODEC_NO_MEMORY;
        } catch (...) {
            return CALS_E_NO_MEMORY;
        }
    });
}

}  // namespace cals
