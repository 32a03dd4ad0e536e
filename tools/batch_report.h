// --report FILE: one JSON record per input of a batch, with its result, output and notes,
// written whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "tools/conversion.h"
#include "tools/outcome.h"
#include "tools/pending_output.h"

struct BatchRecord {
    std::string input;
    std::string output;
    ConversionReport report;
};

// The report as JSON text.
std::string batchReportText(const std::vector<BatchRecord>& records);
// Writes the report into `report`, opened before the batch ran, and puts it in place.
Outcome writeBatchReport(PendingOutput& report, const std::vector<BatchRecord>& records);
