/*
 * Turns a parsed convert command into a ConversionJob, runs it and prints the report. Messages go
 * to standard error, since an output of "-" puts the image on standard output. Warnings and
 * failures are printed at every verbosity, and a skipped output still returns 0.
 */
#include "tools/convert_command.h"

#include <iostream>

#include "tools/conversion.h"
#include "tools/messages.h"

int runConvert(const CommandLine& line) {
    ConversionJob job;
    job.input = line.files.front();
    // The files between first and last: a, b, c gives input a, further input b and output c. At
    // least two files are needed.
    job.moreInputs.assign(line.files.begin() + 1, line.files.end() - 1);
    job.output = line.files.back();
    // The format must have been settled by now; an empty optional may not be read here.
    job.format = *line.convert.to;
    job.options = line.convert;
    ConversionReport report = convertFile(job);
    for (const std::string& warning : report.warnings)
        std::cerr << fileErrorLine(job.input, "warning: " + warning) << '\n';
    if (line.verbosity != Verbosity::quiet) {
        for (const auto& [file, note] : report.readNotes)
            std::cerr << fileErrorLine(file, "note: " + note) << '\n';
        // Pages split into files are known by the first.
        const std::string& written =
            report.pageFiles.empty() ? job.output : report.pageFiles.front();
        for (const std::string& note : report.notes)
            std::cerr << fileErrorLine(written, "note: " + note) << '\n';
    }
    if (line.verbosity == Verbosity::verbose && report.result == ConversionResult::converted)
        std::cerr << fileErrorLine(job.input, report.account) << '\n';
    if (report.result == ConversionResult::skipped && line.verbosity != Verbosity::quiet)
        std::cerr << fileErrorLine(report.failedFile, report.message) << '\n';
    if (!report.ok()) {
        std::cerr << fileErrorLine(report.failedFile, report.message) << '\n';
        return 1;
    }
    return 0;
}
