// The check, repair and salvage of any input: each ends with a result, never a crash or a
// hang; every finding lies within the input; a repair that succeeds gives a file that checks
// without errors in its header.
#include <cstdlib>
#include <string>

#include "calsfilter/calsfilter_check.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

namespace harness {
namespace {

// Inputs describe images of any size; the harness decodes none larger than this.
constexpr uint64_t checkPixelLimit = 1 << 24;

void requireFindingsWithin(const cals_report& report, std::size_t size, Findings& findings) {
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        findings.require(finding.offset <= size, "a finding beyond the input's end");
        findings.require(finding.message != nullptr && finding.message[0] != '\0',
                         "a finding without a message");
        findings.require(
            finding.severity >= CALS_SEVERITY_NOTE && finding.severity <= CALS_SEVERITY_ERROR,
            "a finding without a severity");
    }
}

void checkRepair(const uint8_t* data, std::size_t size, Findings& findings) {
    cals_repair_options options{};
    options.max_pixels = checkPixelLimit;
    void* repaired = nullptr;
    std::size_t repairedSize = 0;
    cals_report report{};
    int result = cals_repair_memory(data, size, &options, &repaired, &repairedSize, &report);
    cals_report_free(&report);
    findings.require(result == CALS_OK || result < 0, "a repair result that is no result");
    if (result != CALS_OK) {
        findings.require(repaired == nullptr, "a refused repair that gave bytes");
        return;
    }
    cals_check_options checkOptions{checkPixelLimit};
    cals_report again{};
    findings.require(cals_check_memory(repaired, repairedSize, &checkOptions, &again) == CALS_OK,
                     "a repaired file that cannot be checked");
    findings.require(again.worst != CALS_SEVERITY_ERROR, "a repaired file that checks with errors");
    cals_report_free(&again);
    std::free(repaired);
}

}  // namespace

std::string runCheckInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    cals_check_options options{checkPixelLimit};
    cals_report report{};
    findings.require(cals_check_memory(data, size, &options, &report) == CALS_OK,
                     "a check that did not end with a report");
    requireFindingsWithin(report, size, findings);
    cals_report_free(&report);

    cals_salvaged_image image{};
    int result = cals_salvage_memory(data, size, &options, &image, nullptr);
    findings.require(result == CALS_OK || image.pixels == nullptr, "a failed salvage with pixels");
    cals_salvaged_image_free(&image);

    checkRepair(data, size, findings);
    return findings.text();
}

}  // namespace harness
