// Conversions through the library's engine (calsfilter_export.h): the Group 4 code of CALS, tile
// and bi-level TIFF inputs is copied into TIFF, PDF and CALS wherever no pixel changes, records
// travel along, several inputs go into one TIFF or PDF, --salvage keeps what a damaged input
// still holds, and the pixel limits hold for every page, copied or decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/conversion.h"
#include "tools/pending_output.h"

// Converts job into pending's temporary file, uncommitted: each input read once, its Group 4
// code copied where the output holds it and re-coded otherwise, every option applied by the
// library's one engine; calstool's own readers give the pixels of the other inputs.
ConversionReport convertWithEngine(const ConversionJob& job,
                                   const std::vector<std::string>& readPaths,
                                   PendingOutput& pending);

struct cals_export;

// The pages of one input read once through the exports and written one at a time, for
// --split-pages: each page's write no longer reads and parses the whole file again.
class ExportedPages {
  public:
    // Reads every page of the input at readPath, with job's options; false when the exports do
    // not serve the input or the format, which is then left to convert page by page.
    bool open(const ConversionJob& job, const std::string& readPath);
    // Writes page (from 1) as pageJob says into pending's temporary file, uncommitted.
    ConversionReport writePage(const ConversionJob& pageJob, int32_t page, PendingOutput& pending);

  private:
    std::shared_ptr<cals_export> document_;
    int32_t pages_ = 0;
    std::string readPath_;
};
