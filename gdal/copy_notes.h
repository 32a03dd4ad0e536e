// What a copy could not carry into the file it wrote, said as GDAL warnings: the library's
// notes of the write, as every door gives them, with the creation option that keeps it.
#pragma once

#include <string>
#include <vector>

#include "calsfilter/calsfilter_export.h"

namespace cals_gdal {

struct CopyNote {
    int32_t kind;  // a cals_export_note_kind
    std::string text;
};

// The notes of page 0 of `document`, after its write.
std::vector<CopyNote> notesOfWrite(const cals_export* document);

void warnAboutWhatWasNotCarried(const char* path, const std::vector<CopyNote>& notes);

}  // namespace cals_gdal
