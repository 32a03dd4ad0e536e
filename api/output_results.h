// The library's result for a file that the output writer could not put in place.
#pragma once

#include <calsfilter/calsfilter.h>

#include "io/output_file.h"

namespace cals {

// CALS_OK, CALS_E_WRITE_FAILED when the bytes did not reach the disk, or CALS_E_CREATE_FAILED
// when the file could not be made or put at its name.
inline int resultOfWrite(const io::WriteStatus& status) {
    if (status.ok()) return CALS_OK;
    return status.step == io::WriteStatus::Step::write ? CALS_E_WRITE_FAILED : CALS_E_CREATE_FAILED;
}

}  // namespace cals
