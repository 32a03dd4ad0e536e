// --split-pages: each page of a multi-page input written to a file of its own, named after the
// output with the page number before the extension (out.png: out-p0001.png, out-p0002.png ...,
// four digits or as many as the last page needs, so that the names sort in page order).
#pragma once

#include <cstdint>
#include <string>

namespace cals::batch {

// The name of page (from 1) of a file of pages pages written to output.
std::string pageFileName(const std::string& output, int32_t page, int32_t pages);

// The output whose page file name could be ("out-p0002.png": "out.png"); "" for a name that
// no page file has.
std::string splitOutputOf(const std::string& name);

}  // namespace cals::batch
