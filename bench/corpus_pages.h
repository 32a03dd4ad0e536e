// The corpus pages the codec benchmarks run on, read from the repository's test data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/tiff_oracle.h"

namespace bench {

inline const char* const pageNames[] = {"bzip2-1",   "dither",   "drawing-e", "mime-02",
                                        "refcard-1", "tasn1-01", "tasn1-02"};

// The page's stream and pixels; a benchmark without its page cannot run, so it stops here.
inline oracle::Page readCorpusPage(const std::string& name) {
    oracle::Page page;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", page)) {
        std::fprintf(stderr, "cannot read page %s\n", name.c_str());
        std::exit(1);
    }
    return page;
}

}  // namespace bench
