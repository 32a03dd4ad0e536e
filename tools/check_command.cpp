#include "tools/check_command.h"

#include <iostream>
#include <sstream>

#include "calsfilter/calsfilter_check.h"
#include "tools/json_text.h"
#include "tools/messages.h"

namespace {

constexpr int exitOk = 0;
constexpr int exitErrors = 1;

const char* severityName(int32_t severity) {
    switch (severity) {
        case CALS_SEVERITY_ERROR:
            return "error";
        case CALS_SEVERITY_WARNING:
            return "warning";
        default:
            return "note";
    }
}

// ok, warnings or errors; notes alone leave a file ok.
const char* summaryOf(const cals_report& report) {
    if (report.worst == CALS_SEVERITY_ERROR) return "errors";
    if (report.worst == CALS_SEVERITY_WARNING) return "warnings";
    return "ok";
}

std::size_t countOf(const cals_report& report, int32_t severity) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < report.finding_count; ++i)
        if (report.findings[i].severity == severity) ++count;
    return count;
}

void printText(const std::string& file, const cals_report& report) {
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        std::cout << file << ": " << severityName(finding.severity) << " at byte " << finding.offset
                  << ": " << finding.message << "\n";
    }
    std::cout << file << ": " << summaryOf(report) << " (" << countOf(report, CALS_SEVERITY_ERROR)
              << " errors, " << countOf(report, CALS_SEVERITY_WARNING) << " warnings, "
              << countOf(report, CALS_SEVERITY_NOTE) << " notes)\n";
}

void printJson(const std::string& file, const cals_report& report) {
    std::ostringstream line;
    line << "{\"file\": " << jsonString(file) << ", \"format\": " << report.format
         << ", \"width\": " << report.width << ", \"height\": " << report.height
         << ", \"result\": \"" << summaryOf(report) << "\", \"findings\": [";
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        line << (i ? ", " : "") << "{\"severity\": \"" << severityName(finding.severity)
             << "\", \"offset\": " << finding.offset
             << ", \"message\": " << jsonString(finding.message) << "}";
    }
    line << "]}\n";
    std::cout << line.str();
}

}  // namespace

int runCheck(const CommandLine& line) {
    cals_check_options options{};
    options.max_pixels = static_cast<uint64_t>(line.convert.maxPixels);
    int status = exitOk;
    for (const std::string& file : line.files) {
        cals_report report{};
        int result = cals_check_file(file.c_str(), &options, &report);
        if (result != CALS_OK) {
            std::cerr << fileErrorLine(file, describeFilterResult(result)) << "\n";
            if (line.json) {
                std::cout << "{\"file\": " << jsonString(file)
                          << ", \"error\": " << jsonString(describeFilterResult(result)) << "}\n";
            }
            status = exitErrors;
            continue;
        }
        if (line.json) {
            printJson(file, report);
        } else {
            printText(file, report);
        }
        if (report.worst == CALS_SEVERITY_ERROR) status = exitErrors;
        cals_report_free(&report);
    }
    return status;
}
