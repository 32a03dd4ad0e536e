// Conversions through the export library: the Group 4 code of CALS, tile and bi-level TIFF
// inputs is copied into TIFF, PDF and CALS Type 1 wherever no pixel changes, records travel
// along, several inputs go into one TIFF or PDF, and PNG is written in bands on threads.
#pragma once

#include <optional>

#include "tools/conversion.h"
#include "tools/pending_output.h"

// Converts job into pending's temporary file, uncommitted, when the exports serve it (every PDF
// and multi-input job, and any job whose input holds Group 4 code for a TIFF, PDF, PNG or CALS
// output); nothing when the job is left to the host path.
std::optional<ConversionReport> convertThroughExports(const ConversionJob& job,
                                                      const std::vector<std::string>& readPaths,
                                                      PendingOutput& pending);
