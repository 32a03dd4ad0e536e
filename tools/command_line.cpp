#include "tools/command_line.h"

#include <charconv>
#include <limits>

namespace {

constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

struct NumberRange {
    const char* option;
    int64_t lowest;
    int64_t highest;
};

bool parseNumber(const std::string& text, const NumberRange& range, int64_t& value,
                 std::string& error) {
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    if (text.empty() || problem != std::errc() || stop != end || value < range.lowest ||
        value > range.highest) {
        error = std::string(range.option) + " takes a whole number from " +
                std::to_string(range.lowest) + " to " + std::to_string(range.highest) + ", not '" +
                text + "'";
        return false;
    }
    return true;
}

// Walks the arguments after the command; "--name=value" and "--name value" are both taken.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return next_ >= arguments_.size(); }
    const std::string& take() { return arguments_[next_++]; }

    // The value of an option that needs one: after '=' or the next argument.
    bool value(const std::string& option, std::string& out, std::string& error) {
        if (inlineValue_) {
            out = *inlineValue_;
            inlineValue_.reset();
            return true;
        }
        if (done()) {
            error = option + " needs a value";
            return false;
        }
        out = take();
        return true;
    }

    // Splits "--name=value"; returns the name.
    std::string optionName(const std::string& argument) {
        inlineValue_.reset();
        std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) != 0 || equals == std::string::npos) return argument;
        inlineValue_ = argument.substr(equals + 1);
        return argument.substr(0, equals);
    }

    bool valueLeftOver() const { return inlineValue_.has_value(); }

  private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 1;
    std::optional<std::string> inlineValue_;
};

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

bool takeNumber(ArgumentReader& reader, const std::string& option, const NumberRange& range,
                int64_t& number, std::string& error) {
    std::string text;
    return reader.value(option, text, error) && parseNumber(text, range, number, error);
}

// One option of convert; false with error set when it cannot be used.
bool takeConvertOption(ArgumentReader& reader, const std::string& option, CommandLine& line,
                       std::string& error) {
    ConvertOptions& convert = line.convert;
    int64_t number = 0;
    std::string text;
    if (option == "--to") {
        if (!reader.value(option, text, error)) return false;
        convert.to = formatFromOptionName(text);
        if (!convert.to)
            error = "--to takes cals1, cals2, g4tile, pbm, png or tiff, not '" + text + "'";
        return convert.to.has_value();
    }
    if (option == "--upright") {
        convert.upright = true;
        return true;
    }
    if (option == "--dpi") {
        if (!takeNumber(reader, option, {"--dpi", 1, 65535}, number, error)) return false;
        convert.dpi = static_cast<int32_t>(number);
        return true;
    }
    if (option == "--orientation") {
        if (!takeNumber(reader, option, {"--orientation", 0, 8}, number, error)) return false;
        convert.orientation = static_cast<int32_t>(number);
        return true;
    }
    if (option == "--threshold") {
        if (!takeNumber(reader, option, {"--threshold", 0, 256}, number, error)) return false;
        convert.threshold = static_cast<int>(number);
        return true;
    }
    if (option == "--max-pixels") {
        if (!takeNumber(reader, option, {"--max-pixels", 1, int32Max}, number, error)) return false;
        convert.maxPixels = static_cast<int32_t>(number);
        return true;
    }
    if (option == "-o" || option == "--output-dir") {
        if (!reader.value(option, line.outputDirectory, error)) return false;
        if (line.outputDirectory.empty()) error = option + " needs a directory";
        return !line.outputDirectory.empty();
    }
    if (option == "-j" || option == "--jobs") {
        if (!takeNumber(reader, option, {"-j", 1, 4096}, number, error)) return false;
        line.jobs = static_cast<unsigned>(number);
        return true;
    }
    error = "convert has no option " + option;
    return false;
}

ParsedCommandLine parseInfo(ArgumentReader& reader) {
    CommandLine line;
    line.command = Command::info;
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            return commandOnly(Command::help, "info");
        } else if (argument == "--json") {
            line.json = true;
        } else {
            return failure("info has no option " + argument);
        }
    }
    if (line.files.empty()) return failure("info needs at least one file");
    return {true, line, {}};
}

ParsedCommandLine checkConvert(CommandLine line, bool jobsGiven) {
    if (!line.outputDirectory.empty()) {
        line.command = Command::batch;
        if (!line.convert.to) return failure("converting into a directory (-o) needs --to");
        if (line.files.empty()) return failure("convert -o needs at least one file");
        return {true, line, {}};
    }
    if (jobsGiven) return failure("-j serves only to convert into a directory (-o)");
    if (line.files.size() != 2) {
        return failure("convert takes an input and an output file (or --to, -o DIR and files)");
    }
    if (!line.convert.to) {
        line.convert.to = formatFromPath(line.files[1]);
        if (!line.convert.to) {
            return failure("cannot tell the output format from '" + line.files[1] +
                           "': use --to or an extension .cal .ct1 .ct2 .g4 .pbm .png .tif .tiff");
        }
    }
    return {true, line, {}};
}

ParsedCommandLine parseConvert(ArgumentReader& reader) {
    CommandLine line;
    line.command = Command::convert;
    bool optionsEnded = false;
    bool jobsGiven = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") return commandOnly(Command::help, "convert");
        std::string option = reader.optionName(argument);
        std::string error;
        if (!takeConvertOption(reader, option, line, error)) return failure(error);
        if (reader.valueLeftOver()) return failure(option + " takes no value");
        jobsGiven = jobsGiven || option == "-j" || option == "--jobs";
    }
    return checkConvert(std::move(line), jobsGiven);
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return failure("no command given");
    const std::string& command = arguments[1];
    ArgumentReader reader(arguments);
    reader.take();
    if (command == "--help" || command == "-h" || command == "help") {
        std::string topic = arguments.size() > 2 ? arguments[2] : "";
        if (!topic.empty() && topic != "info" && topic != "convert") {
            return failure("no help on '" + topic + "': the commands are info and convert");
        }
        return commandOnly(Command::help, topic);
    }
    if (command == "--version") return commandOnly(Command::version);
    if (command == "info") return parseInfo(reader);
    if (command == "convert") return parseConvert(reader);
    return failure("unknown command '" + command + "': the commands are info and convert");
}
