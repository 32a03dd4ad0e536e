// The boundary of every public call: no exception leaves the library.
#pragma once

#include <new>

#include "calsfilter/calsfilter.h"

namespace cals {

template <typename Call>
int guardCall(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    } catch (...) {
        return CALS_E_NO_MEMORY;
    }
}

}  // namespace cals
