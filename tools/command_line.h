// calstool's command line: the command, its options and its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/image_formats.h"

enum class Command { help, version, info, convert, batch };

struct ConvertOptions {
    std::optional<ImageFormat> to;       // --to; else the output's extension
    std::optional<int32_t> dpi;          // --dpi: the resolution to record
    std::optional<int32_t> orientation;  // --orientation: the viewPerspective to record
    bool upright = false;                // --upright: turn the pixels upright
    int threshold = 128;                 // --threshold
    int32_t maxPixels = 0;               // --max-pixels; 0 for the codec's default
};

struct CommandLine {
    Command command = Command::help;
    std::string helpTopic;  // for help: "", "info" or "convert"
    bool json = false;      // info --json
    ConvertOptions convert;
    std::string outputDirectory;  // batch: -o
    unsigned jobs = 0;            // batch: -j; 0 for every core
    std::vector<std::string> files;
};

struct ParsedCommandLine {
    bool ok = true;
    CommandLine line;
    std::string error;  // for a command line that cannot be used
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);
