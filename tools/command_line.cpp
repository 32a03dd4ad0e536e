/*
 * Turns the program's arguments into a CommandLine, or into a message saying what is wrong with
 * them. parseCommandLine answers help and version requests itself and looks other commands up in a
 * table; parseCommand then sorts the arguments into files and options, and takeOption applies each
 * option through its table row. Once the arguments are read, a check for the command refuses
 * missing files and contradictory options. The check for convert also works out the output format
 * and hands over to the batch check when an output directory is given.
 */
#include "tools/command_line.h"

#include "host/orientation.h"
#include "tools/option_table.h"
#include "tools/usage_text.h"

namespace {

ParsedCommandLine failure(std::string error) {
    ParsedCommandLine parsed;
    parsed.ok = false;
    parsed.error = std::move(error);
    return parsed;
}

ParsedCommandLine commandOnly(Command command, std::string helpTopic = "") {
    ParsedCommandLine parsed;
    parsed.line.command = command;
    parsed.line.helpTopic = std::move(helpTopic);
    return parsed;
}

// One option with its value, "--name=value" or "--name value"; "" or what is wrong.
std::string takeOption(const std::vector<std::string>& arguments, std::size_t& next,
                       unsigned commandBit, const std::string& commandName, CommandLine& line) {
    // Moves `next` past the option, and past its value when that is a separate argument: "--to
    // png" takes two steps, "--to=png" one.
    const std::string& argument = arguments[next++];
    std::size_t equals = argument.find('=');
    // Only names with two dashes split at "=", and at the first one: "--report=a=b" has the value
    // "a=b", while "-o=dir" is looked up whole as a name.
    bool inlineValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
    std::string name = inlineValue ? argument.substr(0, equals) : argument;
    const OptionRow* row = findOption(name, commandBit);
    if (row == nullptr) return commandName + " has no option " + name;
    OptionValue value;
    if (row->kind == ValueKind::none) {
        if (inlineValue) return name + " takes no value";
    } else if (inlineValue) {
        value.text = argument.substr(equals + 1);
    } else if (next < arguments.size()) {
        // Taken as the value whatever it looks like, even with a leading dash.
        value.text = arguments[next++];
    } else {
        return name + " needs a value";
    }
    if (row->kind == ValueKind::number) {
        // Checked before apply, so a number that is refused does not reach the command line.
        std::string error = checkNumber(*row, value.text, value.number);
        if (!error.empty()) return error;
    }
    std::string error;
    row->apply(value, line, error);
    return error;
}

// A lone "-" is a file argument, standing for a standard stream. The test for empty comes first so
// that argument[0] is read only when there is a character.
bool isFileArgument(const std::string& argument) {
    return argument.empty() || argument[0] != '-' || argument == "-";
}

// Options that contradict each other or the output, refused before any file is read.
std::string conflictOf(const ConvertOptions& options) {
    if (options.splitPages && options.page) {
        return "--split-pages and --page contradict each other: --split-pages writes every "
               "page";
    }
    if (options.upright && options.orientation) {
        return "--upright and --orientation contradict each other: --upright records the "
               "turned image as upright (0)";
    }
    // The tests below need both values, and this return makes the dereferences valid.
    if (!options.orientation || !options.to) return "";
    ImageFormat to = *options.to;
    if (recordsOrientation(to) && *options.orientation == viewPerspectiveWithoutOrientation) {
        return "--orientation 6 (no orientation) cannot be recorded in a CALS header";
    }
    // TIFF and PDF pass here whatever recordsOrientation says of them; other formats without an
    // orientation field are refused, as the value would be lost.
    if (!recordsOrientation(to) && to != ImageFormat::tiff && to != ImageFormat::pdf) {
        return std::string("--orientation has nothing to record it in: ") + formatOptionName(to) +
               " holds no orientation";
    }
    return "";
}

ParsedCommandLine checkInfo(CommandLine line) {
    if (line.files.empty()) return failure("info needs at least one file");
    return {true, std::move(line), {}};
}

ParsedCommandLine checkCheck(CommandLine line) {
    if (line.files.empty() && line.filesFrom.empty())
        return failure("check needs at least one file (or --files-from)");
    return {true, std::move(line), {}};
}

ParsedCommandLine checkRepair(CommandLine line) {
    if (line.files.size() != 2) return failure("repair takes an input and an output file");
    // An orientation that was not given compares unequal, so only an explicit 6 is refused.
    if (line.convert.orientation == viewPerspectiveWithoutOrientation) {
        return failure("--orientation 6 (no orientation) cannot be recorded in a CALS header");
    }
    if (line.convert.salvage && line.convert.keepData) {
        return failure(
            "--salvage and --keep-data contradict each other: the one keeps what "
            "decodes, the other copies the data as it is");
    }
    return {true, std::move(line), {}};
}

ParsedCommandLine checkServe(CommandLine line) {
    if (line.files.size() != 1) return failure("serve takes one folder, ROOT");
    return {true, std::move(line), {}};
}

ParsedCommandLine checkBatch(CommandLine line) {
    // The user typed convert; the command changes here because -o was given. There is no single
    // output name to tell the format from, hence the demand for --to.
    line.command = Command::batch;
    if (!line.convert.to) return failure("converting into a directory (-o) needs --to");
    if (line.files.empty() && line.filesFrom.empty())
        return failure("convert -o needs at least one file (or --files-from)");
    std::string conflict = conflictOf(line.convert);
    if (!conflict.empty()) return failure(conflict);
    return {true, std::move(line), {}};
}

ParsedCommandLine checkConvert(CommandLine line) {
    // Has to come first: in a batch each file argument is an input, while below the last one is
    // the output.
    if (!line.outputDirectory.empty()) return checkBatch(std::move(line));
    // Names the first batch option found. It tests jobsGiven because a job count of 0 is a valid
    // request, one job per core.
    const char* batchOnly = line.jobsGiven             ? "-j"
                            : line.recursive           ? "-r"
                            : !line.filesFrom.empty()  ? "--files-from"
                            : !line.reportPath.empty() ? "--report"
                                                       : nullptr;
    if (batchOnly != nullptr)
        return failure(std::string(batchOnly) + " serves only to convert into a directory (-o)");
    if (line.files.size() < 2) {
        return failure("convert takes an input and an output file (or --to, -o DIR and files)");
    }
    if (!line.convert.to) {
        if (line.files.back() == "-") return failure("writing to standard output (-) needs --to");
        // The extension counts only when --to is missing, so --to wins over a differing output
        // name.
        line.convert.to = formatFromPath(line.files.back());
        if (!line.convert.to) {
            return failure("cannot tell the output format from '" + line.files.back() +
                           "': use --to or an extension .cal .ct1 .ct2 .g4 .pbm .png .tif .tiff");
        }
    }
    if (line.convert.splitPages && (line.files.size() > 2 || line.files.back() == "-")) {
        return failure(
            "--split-pages takes one input and writes files named after OUT, not standard "
            "output");
    }
    // The count includes the output: "a.cal b.cal out.pdf" is three files, thus two inputs for one
    // PDF.
    if (line.files.size() > 2 && *line.convert.to != ImageFormat::tiff &&
        *line.convert.to != ImageFormat::pdf) {
        return failure(std::string("several inputs go into one TIFF or PDF file; ") +
                       formatOptionName(*line.convert.to) + " holds one page (use -o DIR)");
    }
    // Comes after the format is settled, so that an orientation is also tested against a format
    // taken from the extension.
    std::string conflict = conflictOf(line.convert);
    if (!conflict.empty()) return failure(conflict);
    return {true, std::move(line), {}};
}

ParsedCommandLine parseCommand(const CommandRow& command,
                               const std::vector<std::string>& arguments) {
    CommandLine line;
    line.command = command.command;
    bool optionsEnded = false;
    // Starts after the program name and the command. The loop header has no increment because
    // takeOption moves `next` by one or two.
    for (std::size_t next = 2; next < arguments.size();) {
        const std::string& argument = arguments[next];
        if (optionsEnded || isFileArgument(argument)) {
            line.files.push_back(argument);
            ++next;
        } else if (argument == "--") {
            // Later arguments are files even with a leading dash, so "-- -x.cal" names the file
            // -x.cal.
            optionsEnded = true;
            ++next;
        } else if (argument == "--help" || argument == "-h") {
            // Ends parsing at once: later arguments go unread, but a mistake in an earlier option
            // has already been reported.
            return commandOnly(Command::help, command.name);
        } else {
            std::string error = takeOption(arguments, next, command.options, command.name, line);
            if (!error.empty()) return failure(error);
        }
    }
    if (line.command == Command::info) return checkInfo(std::move(line));
    if (line.command == Command::check) return checkCheck(std::move(line));
    if (line.command == Command::repair) return checkRepair(std::move(line));
    if (line.command == Command::serve) return checkServe(std::move(line));
    // Whatever is not named above is treated as convert, so a new command in the table needs its
    // own line before this one.
    return checkConvert(std::move(line));
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return failure("no command given");
    const std::string& command = arguments[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::string topic = arguments.size() > 2 ? arguments[2] : "";
        // Plain "help" leaves the topic empty and passes; an unknown topic is an error that lists
        // the commands.
        if (!topic.empty() && findCommand(topic) == nullptr) {
            return failure("no help on '" + topic + "': the commands are " + commandNames());
        }
        return commandOnly(Command::help, topic);
    }
    if (command == "--version") return commandOnly(Command::version);
    const CommandRow* row = findCommand(command);
    if (row == nullptr)
        return failure("unknown command '" + command + "': the commands are " + commandNames());
    return parseCommand(*row, arguments);
}
