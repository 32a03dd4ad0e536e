// Pages for the export tests: corpus pages read through libtiff, and helpers that compare
// pixels and run the peer tools that must read our files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"
#include "tests/support/tiff_oracle.h"

namespace export_test {

// A corpus page as libtiff decodes it, and as our reader holds it (its Group 4 strip).
struct CorpusPage {
    oracle::Page oracle;
    cals::exports::Page page;
};
CorpusPage readCorpusPage(const std::string& name);

// A decoded page's rows next to an oracle image: true when every pixel is the same.
bool samePixels(const cals::exports::Page& page, const oracle::Image& image);

// A page of pixels made from an oracle image.
cals::exports::Page pixelPageOf(const oracle::Image& image, int32_t dpi);

// Runs a shell command; its exit status.
int run(const std::string& command);

// A raw PBM (P4) file read into an image; false if it is not one.
bool readPbm(const std::string& path, oracle::Image& image);

}  // namespace export_test
