// One conversion, the core of convert and of every batch: an input read, changed as the options
// say, and written whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/command_line.h"
#include "tools/input_source.h"
#include "tools/pending_output.h"

enum class ConversionResult { converted, failed, skipped };

struct ConversionReport {
    ConversionResult result = ConversionResult::failed;
    std::string failedFile;              // the file that the message is about
    std::string message;                 // why it failed, or why it was skipped
    std::vector<std::string> notes;      // what the output could not keep; only for a written file
    std::string account;                 // what was read and written, for --verbose
    std::vector<std::string> warnings;   // --salvage: where the input broke, what was kept
    std::vector<std::string> pageFiles;  // --split-pages: the file of each page, in order
    // How an input was read, where the library read it leniently: its file and the words.
    std::vector<std::pair<std::string, std::string>> readNotes;
    bool ok() const { return result != ConversionResult::failed; }
};

struct ConversionJob {
    std::string input;   // "-" for standard input
    std::string output;  // "-" for standard output
    ImageFormat format = ImageFormat::png;
    ConvertOptions options;
    int32_t codecThreads = 0;             // threads that code tiles; 0: every core
    std::vector<std::string> moreInputs;  // further pages of one TIFF or PDF output
    // Sync the output's folder after the rename; a batch syncs each folder once at its end.
    bool syncFolder = true;
    // How the input came: named, or found by a batch's walk (then read only as a regular file).
    InputSource::Found inputFound = InputSource::Found::named;
};

ConversionReport convertFile(const ConversionJob& job);

// Why job.output is not written at all: it exists and --no-clobber keeps it (skipped), or it is
// the input itself (failed); nothing when it may be written.
std::optional<ConversionReport> outputRefusal(const ConversionJob& job);

// Converts inputs that are open already (readPaths: the names the readers open, job.input's
// first) into pending's temporary file; the commit is left to the caller.
ConversionReport writeConversion(const ConversionJob& job,
                                 const std::vector<std::string>& readPaths, PendingOutput& pending);
