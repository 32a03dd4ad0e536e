// calstool convert IN OUT: one file read, changed as the options say, and written.
#pragma once

#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/outcome.h"

struct ConversionReport {
    Outcome outcome;
    std::string failedFile;          // the file that the failure message is about
    std::vector<std::string> notes;  // what the output cannot record, for the user
};

// Converts input to output in format; codecThreads is the number of threads that code tiles
// (0: every core). A failed conversion leaves no output file behind.
ConversionReport convertFile(const std::string& input, const std::string& output,
                             ImageFormat format, const ConvertOptions& options,
                             int32_t codecThreads);

// The convert command with one input and one output; returns the exit status.
int runConvert(const CommandLine& line);
