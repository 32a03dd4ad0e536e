// Files for the tests of checks, repairs and salvage: a drawing saved by the filter in each
// format, header records to take apart and put back, and loads through fltLoad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calsfilter/calsfilter_check.h"
#include "tests/filter/host_images.h"

namespace check_files {

using Bytes = std::vector<uint8_t>;

// A drawing of 1100 x 700 pixels (3 x 2 tiles) at 300 dpi, saved by fltSave in `format`.
const Bytes& savedDrawing(int32_t format);
// The drawing as a host bitmap.
const Bitmap& drawing();
// The same pattern in a bitmap of another size, saved by fltSave in `format`.
Bytes savedPattern(int32_t width, int32_t height, int32_t format);

// The 16 records of a CALS header, without their padding, and a header made of such texts.
std::vector<std::string> headerRecords(const Bytes& file);
Bytes withRecords(const Bytes& file, const std::vector<std::string>& records);

// The findings of a check, owned.
struct Report {
    int32_t worst = CALS_SEVERITY_NOTE;
    std::vector<cals_finding> findings;
    std::vector<std::string> messages;
    bool has(int32_t severity, const std::string& words) const;
    std::string text() const;  // every finding, one a line, for failure messages
};
Report check(const Bytes& file);

// Loads the bytes through fltLoad from a file of their own.
ResultCode loadBytes(const Bytes& file, host_images::OwnedBitmap& bitmap);

// The repaired bytes, or empty when the repair refused; `result` gets its result.
Bytes repair(const Bytes& file, int* result, const cals_repair_options* options = nullptr);

}  // namespace check_files
