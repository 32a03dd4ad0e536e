/*
 * Turns the parsed command line into the options of cals_repair_file, prints what that call found
 * to standard error and maps its result to an exit status. The findings are printed before the
 * result is judged, so a refused repair shows its reasons too. The command line must already hold
 * two file names.
 */
#include "tools/repair_command.h"

#include <iostream>

#include "calsfilter/calsfilter_check.h"
#include "tools/messages.h"

namespace {

constexpr int exitOk = 0;
constexpr int exitRefused = 1;
constexpr int exitBadCommandLine = 2;

cals_repair_options repairOptionsOf(const ConvertOptions& convert) {
    cals_repair_options options{};
    options.keep_data = convert.keepData ? 1 : 0;
    options.salvage = convert.salvage ? 1 : 0;
    options.dpi = convert.dpi.value_or(0);
    // View perspective 0 is a real orientation, so a separate flag tells it from none given; for
    // dpi, 0 itself means none.
    options.set_view_perspective = convert.orientation.has_value() ? 1 : 0;
    options.view_perspective = convert.orientation.value_or(0);
    options.max_pixels = static_cast<uint64_t>(convert.maxPixels);
    return options;
}

void printFindings(const std::string& file, const cals_report& report) {
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        // A severity other than error or warning is printed as a note.
        const char* kind = finding.severity == CALS_SEVERITY_ERROR     ? "error"
                           : finding.severity == CALS_SEVERITY_WARNING ? "warning"
                                                                       : "note";
        std::cerr << "calstool: " << file << ": " << kind << ": " << finding.message << "\n";
    }
}

}  // namespace

int runRepair(const CommandLine& line) {
    const std::string& input = line.files[0];
    const std::string& output = line.files[1];
    const cals_repair_options options = repairOptionsOf(line.convert);
    cals_report report{};
    int result = cals_repair_file(input.c_str(), output.c_str(), &options, &report);
    // The messages are read from the report, so they must be printed before it is freed.
    printFindings(input, report);
    cals_report_free(&report);
    if (result == CALS_E_INVALID_ARGUMENT) {
        std::cerr << fileErrorLine(output, "is the input itself; repair never overwrites it")
                  << "\n";
        return exitBadCommandLine;
    }
    if (result != CALS_OK) {
        std::cerr << fileErrorLine(input, "not repaired: " + describeFilterResult(result)) << "\n";
        return exitRefused;
    }
    return exitOk;
}
