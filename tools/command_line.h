// calstool's command line: the command, its options and its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/image_formats.h"

enum class Command { help, version, info, convert, batch, check, repair, serve };

struct ConvertOptions {
    std::optional<ImageFormat> to;       // --to; else the output's extension
    std::optional<int32_t> dpi;          // --dpi: the resolution to record
    std::optional<int32_t> orientation;  // --orientation: the viewPerspective to record
    bool upright = false;                // --upright: turn the pixels upright
    int threshold = 128;                 // --threshold
    bool thresholdGiven = false;         // --threshold was on the command line
    int64_t maxPixels = 0;               // --max-pixels; 0 for the codec's default
    int64_t maxTotalPixels = 0;          // --max-total-pixels: all pages of a document; 0: 64 pages
    std::optional<int32_t> page;         // --page: the page of a multi-page input, from 1
    bool splitPages = false;             // --split-pages: a file per page of a multi-page input
    bool noClobber = false;              // --no-clobber: leave an existing output as it is
    bool pdfa = false;                   // --pdfa: PDF/A-2b
    bool noVerify = false;               // --no-verify: copy Group 4 code unchecked
    std::vector<std::pair<std::string, std::string>> records;  // --set KEY=VALUE
    bool salvage = false;   // --salvage: keep what a damaged input still holds
    bool keepData = false;  // repair --keep-data: copy data that does not decode
};

// serve: the server's settings; ROOT is the one file argument.
struct ServeOptions {
    std::string bind = "127.0.0.1";  // --bind
    int32_t port = 8182;             // --port; 0 for any free port
    int32_t threads = 0;             // --threads; 0 for one per core
    int32_t cacheMb = 256;           // --cache-mb
    bool noIndex = false;            // --no-index
    int64_t maxArea = 16777216;      // --max-area: pixels per answer
    int32_t maxSize = 16384;         // --max-size: width and height of an answer
    int32_t connections = 256;       // --connections
    int32_t timeout = 30;            // --timeout: seconds a connection may stay idle
};

// How much calstool says besides errors.
enum class Verbosity { quiet, normal, verbose };

struct CommandLine {
    Command command = Command::help;
    std::string helpTopic;  // for help: "" or a command's name
    bool json = false;      // info and check --json
    Verbosity verbosity = Verbosity::normal;
    ConvertOptions convert;
    std::string outputDirectory;  // batch: -o
    unsigned jobs = 0;            // batch and check: -j; 0 for every core
    bool jobsGiven = false;
    bool recursive = false;  // batch and check: -r, walk folders
    std::string filesFrom;   // batch and check: --files-from, one path a line ("-": stdin)
    std::string reportPath;  // batch: --report, one JSON record per input
    ServeOptions serve;
    std::vector<std::string> files;
};

struct ParsedCommandLine {
    bool ok = true;
    CommandLine line;
    std::string error;  // for a command line that cannot be used
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);
