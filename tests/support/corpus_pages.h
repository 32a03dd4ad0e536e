// The corpus pages of the repository's test data, read through the TIFF oracle. Every target
// that reads them defines CALS_TEST_DATA_DIR.
#pragma once

#include <stdexcept>
#include <string>

#include "tests/support/tiff_oracle.h"

namespace corpus {

inline const char* const pageNames[] = {"bzip2-1",   "dither",   "drawing-e", "mime-02",
                                        "refcard-1", "tasn1-01", "tasn1-02"};

// The page's stream and pixels; a run without its page cannot go on, so it throws.
inline oracle::Page readPage(const std::string& name) {
    oracle::Page page;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", page)) {
        throw std::runtime_error("cannot read page " + name);
    }
    return page;
}

}  // namespace corpus
