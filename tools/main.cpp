// calstool: converts and describes bi-level images through the calsfilter library.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/batch_command.h"
#include "tools/check_command.h"
#include "tools/command_line.h"
#include "tools/convert_command.h"
#include "tools/info_command.h"
#include "tools/interrupt_cleanup.h"
#include "tools/repair_command.h"
#include "tools/serve_command.h"
#include "tools/usage_text.h"

namespace {
constexpr int exitBadCommandLine = 2;
constexpr int exitFailed = 1;
}  // namespace

int runCommand(int argc, char** argv);

int runCommand(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) {
        std::cerr << "calstool: " << parsed.error << "\nTry 'calstool --help'.\n";
        return exitBadCommandLine;
    }
    const CommandLine& line = parsed.line;
    switch (line.command) {
        case Command::help:
            std::cout << usageText(line.helpTopic);
            return 0;
        case Command::version:
            std::cout << versionText();
            return 0;
        case Command::info:
            return runInfo(line);
        case Command::convert:
            watchInterrupts();
            return runConvert(line);
        case Command::batch:
            watchInterrupts();
            return runBatch(line);
        case Command::check:
            watchInterrupts();
            return runCheck(line);
        case Command::repair:
            watchInterrupts();
            return runRepair(line);
        case Command::serve:
            return runServe(line);
    }
    return exitBadCommandLine;
}

// What a command could not catch where it arose (no memory, mostly) ends it with a message and
// the exit status of a failure, after the destructors on the way out removed its temporaries.
int main(int argc, char** argv) {
    try {
        return runCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "calstool: out of memory\n";
    } catch (const std::exception& failure) {
        std::cerr << "calstool: " << failure.what() << '\n';
    }
    return exitFailed;
}
