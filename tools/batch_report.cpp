/*
 * Renders the records of a batch as one JSON object, totals first and then an object per record,
 * and writes it to an output opened beforehand. The whole text is built in memory before writing
 * starts, and commit is reached only after a complete write, so a failed write returns its error
 * uncommitted.
 */
#include "tools/batch_report.h"

#include <cerrno>

#include "tools/descriptor_writes.h"
#include "tools/json_text.h"
#include "tools/messages.h"
#include "tools/pending_output.h"

namespace {

const char* resultName(ConversionResult result) {
    switch (result) {
        case ConversionResult::converted:
            return "converted";
        case ConversionResult::skipped:
            return "skipped";
        case ConversionResult::failed:
            break;
    }
    return "failed";
}

// {"a", "b"} becomes ["a", "b"], and an empty vector becomes [].
std::string jsonList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        list += (i == 0 ? "" : ", ") + jsonString(texts[i]);
    return list + "]";
}

// "notes" is written even when empty, whereas "message", "warnings" and "pageFiles" appear only
// when they hold something, so a reader of the report must treat those three as optional.
std::string recordText(const BatchRecord& record) {
    const ConversionReport& report = record.report;
    std::string text = "{\"input\": " + jsonString(record.input) +
                       ", \"output\": " + jsonString(record.output) + ", \"result\": \"" +
                       resultName(report.result) + "\"";
    if (!report.message.empty()) text += ", \"message\": " + jsonString(report.message);
    text += ", \"notes\": " + jsonList(report.notes);
    // --salvage: where the input broke and what was lost.
    if (!report.warnings.empty()) text += ", \"warnings\": " + jsonList(report.warnings);
    if (!report.pageFiles.empty()) text += ", \"pageFiles\": " + jsonList(report.pageFiles);
    return text + "}";
}

}  // namespace

std::string batchReportText(const std::vector<BatchRecord>& records) {
    // Indexed by the value of ConversionResult, so the results must keep the values 0 to 2; a
    // fourth one needs a larger array and its own total below.
    std::size_t counts[3] = {};
    std::string files;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ++counts[static_cast<int>(records[i].report.result)];
        files += (i == 0 ? "\n  " : ",\n  ") + recordText(records[i]);
    }
    auto count = [&](ConversionResult result) {
        return std::to_string(counts[static_cast<int>(result)]);
    };
    return "{\"converted\": " + count(ConversionResult::converted) +
           ", \"failed\": " + count(ConversionResult::failed) +
           ", \"skipped\": " + count(ConversionResult::skipped) + ", \"files\": [" + files +
           "\n]}\n";
}

Outcome writeBatchReport(PendingOutput& report, const std::vector<BatchRecord>& records) {
    const std::string text = batchReportText(records);
    if (!writeAll(report.descriptor(), text.data(), text.size()))
        return Outcome::failure("cannot write the report: " + describeSystemError(errno));
    return report.commit(true);
}
