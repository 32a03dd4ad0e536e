// Conversions through the export library: the Group 4 code of CALS, tile and bi-level TIFF
// inputs is copied into TIFF, PDF and CALS Type 1 wherever no pixel changes, records travel
// along, several inputs go into one TIFF or PDF, and PNG is written in bands on threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/conversion.h"
#include "tools/pending_output.h"

// Converts job into pending's temporary file, uncommitted, when the exports serve it (every PDF
// and multi-input job, and any job whose input holds Group 4 code for a TIFF, PDF, PNG or CALS
// output); nothing when the job is left to the host path.
std::optional<ConversionReport> convertThroughExports(const ConversionJob& job,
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
    // Writes page (from 1) as pageJob says into pending's temporary file, uncommitted; nothing
    // when damaged code is left to the host path to locate.
    std::optional<ConversionReport> writePage(const ConversionJob& pageJob, int32_t page,
                                              PendingOutput& pending);

  private:
    std::shared_ptr<cals_export> document_;
    int32_t pages_ = 0;
};
