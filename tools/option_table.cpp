/*
 * Keeps the options as rows of one constant table and answers what the parser and the help ask of
 * it. A number option takes three steps in order: findOption gives the row, checkNumber turns the
 * text into an int64_t within the row's range, and the row's apply stores it in the CommandLine.
 * The order matters because apply narrows numbers without checking them again. Text options that
 * can be refused have a set function that fills the error. The help and the manual page read the
 * same rows, so a changed range shows in the error messages and wherever a help text says {range}.
 */
#include "tools/option_table.h"

#include <calsfilter/calsfilter.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "tools/gray_rows.h"

namespace {

// The top of the range of --max-pixels is the library's default limit, so the option can lower
// that limit but not raise it. The cast matches the type of the row's range fields.
constexpr int64_t largestPixelLimit = static_cast<int64_t>(CALS_DEFAULT_MAX_PIXELS);

// The parsed format is stored before it is tested, so after an unknown name convert.to is empty,
// not left at an earlier choice.
bool setTo(const OptionValue& value, CommandLine& line, std::string& error) {
    line.convert.to = formatFromOptionName(value.text);
    if (!line.convert.to)
        error = "--to takes cals1, cals2, g4tile, pbm, png, tiff or pdf, not '" + value.text + "'";
    return line.convert.to.has_value();
}

// An empty argument, as a shell passes for -o "", is refused here. As in the two functions below,
// the field has been overwritten by then, so a false result means that the line is not to be used.
bool setOutputDirectory(const OptionValue& value, CommandLine& line, std::string& error) {
    line.outputDirectory = value.text;
    if (value.text.empty()) error = "-o needs a directory";
    return !value.text.empty();
}

bool setFilesFrom(const OptionValue& value, CommandLine& line, std::string& error) {
    line.filesFrom = value.text;
    if (value.text.empty()) error = "--files-from needs a file";
    return !value.text.empty();
}

bool setReport(const OptionValue& value, CommandLine& line, std::string& error) {
    line.reportPath = value.text;
    if (value.text.empty()) error = "--report needs a file";
    return !value.text.empty();
}

// Accepts "auto" or a whole number. Pixels darker than the level become black, which is why 256 is
// allowed beside the gray levels 0 to 255: 0 makes no pixel black, 128 those from 0 to 127, and
// 256 all of them.
bool setThreshold(const OptionValue& value, CommandLine& line, std::string& error) {
    // Set before the text is parsed, so it records that the option was given even when its value
    // is then refused.
    line.convert.thresholdGiven = true;
    if (value.text == "auto") {
        line.convert.threshold = automaticThreshold;
        return true;
    }
    int level = 0;
    const char* end = value.text.data() + value.text.size();
    // from_chars skips no blanks and takes no plus sign. It stops at the first character that is
    // no digit, so "12x" parses as 12 and is caught by at != end; "-1" parses whole and is caught
    // by the range.
    const auto [at, failure] = std::from_chars(value.text.data(), end, level);
    if (failure != std::errc() || at != end || level < 0 || level > 256) {
        error = "--threshold takes a gray level from 0 to 256, or auto, not '" + value.text + "'";
        return false;
    }
    line.convert.threshold = level;
    return true;
}

// A command line's text has no known encoding, so a record set on it is printable ASCII; the
// library's record rule settles the keyword and what a record holds.
bool setRecord(const OptionValue& value, CommandLine& line, std::string& error) {
    // The first equals sign divides keyword and value, so a value may hold more of them:
    // "notes=a=b" sets notes to "a=b".
    const std::size_t equals = value.text.find('=');
    if (equals == std::string::npos) {
        error = "--set takes KEY=VALUE with KEY one of " CALS_DOCUMENT_KEYWORDS ", not '" +
                value.text + "'";
        return false;
    }
    const std::string keyword = value.text.substr(0, equals);
    const std::string text = value.text.substr(equals + 1);
    // An empty value is more likely a slip than a wish for an empty record, so the message names
    // NONE as the way to say that there is none.
    if (text.empty()) {
        error = "--set " + keyword + "= gives no value; --set " + keyword + "=NONE says none";
        return false;
    }
    for (char c : text) {
        // Bytes from 0x80 up fail on either kind of char: where char is signed they are negative
        // and so below 0x20, where it is unsigned they are above 0x7E.
        if (c < 0x20 || c > 0x7E) {
            error = "--set " + keyword +
                    ": the value holds a character that is not printable ASCII, which is all a "
                    "CALS header record set from a command line can hold";
            return false;
        }
    }
    // The library's message belongs to the call that has just failed, so it is read before any
    // other library call can replace it.
    if (cals_check_record(keyword.c_str(), text.c_str()) != CALS_OK) {
        // Quotes at most 40 characters of the argument: one of 40 appears whole, one of 41 loses
        // its last character and gets "...".
        error = "--set " + value.text.substr(0, std::min<std::size_t>(value.text.size(), 40)) +
                (value.text.size() > 40 ? "...: " : ": ") + cals_last_error_message();
        return false;
    }
    // Stores the keyword as the library returns it, not as it was typed. Records are appended in
    // the order given, so a repeated --set adds to the earlier ones.
    line.convert.records.emplace_back(cals_record_keyword(keyword.c_str()), text);
    return true;
}

// The order of the rows is the order of the help and of the manual page. Rows that take no number
// leave the range at 0, 0, and rows without a value have a null valueName. An apply that cannot
// fail returns true; for a flag the assignment itself is that result. A new number row whose field
// is an int32_t needs a highest value that fits in one.
constexpr OptionRow optionRows[] = {
    {"--bind", nullptr, ValueKind::text, "ADDR", 0, 0, forServe,
     "the IPv4 or IPv6 address to listen on (default 127.0.0.1: this machine only)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         // Any text is accepted and stored as it stands; this step does not check that it is an
         // address.
         line.serve.bind = value.text;
         return true;
     }},
    {"--port", nullptr, ValueKind::number, "N", 0, 65535, forServe,
     "the port to listen on (default 8182; 0: any free one, printed on start)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         // The cast loses nothing because checkNumber has held the value to 65535; the other
         // narrowing casts in this table rest on their rows' ranges in the same way.
         line.serve.port = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--threads", nullptr, ValueKind::number, "N", 1, 1024, forServe,
     "requests answered at once (default: one per core)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.threads = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--cache-mb", nullptr, ValueKind::number, "N", 1, 1048576, forServe,
     "megabytes of decoded and averaged tiles kept (default 256)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.cacheMb = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--no-index", nullptr, ValueKind::none, nullptr, 0, 0, forServe, "no list of the images at /",
     [](const OptionValue&, CommandLine& line, std::string&) { return line.serve.noIndex = true; }},
    {"--max-area", nullptr, ValueKind::number, "N", 1, 1000000000, forServe,
     "pixels of one answer at most (default 16777216, the info.json maxArea)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.maxArea = value.number;
         return true;
     }},
    {"--max-size", nullptr, ValueKind::number, "N", 1, 1000000, forServe,
     "width and height of one answer at most (default 16384)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.maxSize = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--connections", nullptr, ValueKind::number, "N", 1, 65536, forServe,
     "connections at once (default 256)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.connections = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--timeout", nullptr, ValueKind::number, "N", 1, 3600, forServe,
     "seconds a connection may stay idle (default 30)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.serve.timeout = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--json", nullptr, ValueKind::none, nullptr, 0, 0, forInfo | forCheck,
     "one JSON object per line and file on standard output; a file that cannot be\n"
     "described gives an object with the keys file and error",
     [](const OptionValue&, CommandLine& line, std::string&) { return line.json = true; }},
    {"--to", nullptr, ValueKind::text, "FMT", 0, 0, forConvert, "the output format, as above",
     setTo},
    {"--dpi", nullptr, ValueKind::number, "N", 1, CALS_MAX_DPI, forConvert | forRepair,
     "the resolution to record, in dots per inch ({range})",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         // The range in the row excludes 0, so a resolution given on the command line is at least
         // 1.
         line.convert.dpi = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--orientation", nullptr, ValueKind::number, "V", 0, 8, forConvert | forRepair,
     "the viewPerspective ({range}) to record in a CALS or TIFF output",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.convert.orientation = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--upright", nullptr, ValueKind::none, nullptr, 0, 0, forConvert,
     "turn the pixels so that the image stands as its orientation says it\n"
     "should be viewed (the output is then recorded upright, viewPerspective 0)",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.upright = true;
     }},
    {"--threshold", nullptr, ValueKind::text, "N|auto", 0, 0, forConvert,
     "gray or colour input: pixels darker than N of 255 become black (0 to\n"
     "256, default 128); auto: the level that the page's own gray levels call\n"
     "for (Otsu's method), as for scans",
     setThreshold},
    {"--max-pixels", nullptr, ValueKind::number, "N", 1, largestPixelLimit,
     forInfo | forConvert | forCheck | forRepair,
     "the largest width x height of a page that is read, decoded or copied\n"
     "({range}; the default, 2200000000, admits a 1200 dpi E-size sheet)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         // Kept in 64 bits: the default of 2200000000 is already more than an int32_t can hold.
         line.convert.maxPixels = value.number;
         return true;
     }},
    {"--max-total-pixels", nullptr, ValueKind::number, "N", 1, std::numeric_limits<int64_t>::max(),
     forConvert,
     "the largest width x height of all pages of one output together\n"
     "({range}; the default is 64 times --max-pixels)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         // The range ends at the largest int64_t, so a number too large for it is caught by the
         // overflow result of from_chars, not by the comparison with highest.
         line.convert.maxTotalPixels = value.number;
         return true;
     }},
    {"--page", nullptr, ValueKind::number, "N", 1, 65535, forConvert,
     "the page of a multi-page input (TIFF, PDF, Netpbm) to convert, from 1;\n"
     "a multi-page input without --page or --split-pages is refused rather\n"
     "than cut to its first page",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.convert.page = static_cast<int32_t>(value.number);
         return true;
     }},
    {"--split-pages", nullptr, ValueKind::none, nullptr, 0, 0, forConvert,
     "write each page of a multi-page input to a file of its own, OUT's name\n"
     "with -p0001, -p0002 ... before the extension (every page or none);\n"
     "a one-page input keeps OUT's name",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.splitPages = true;
     }},
    {"--pdfa", nullptr, ValueKind::none, nullptr, 0, 0, forConvert,
     "PDF output: write PDF/A-2b (XMP identification, a gray output intent)",
     [](const OptionValue&, CommandLine& line, std::string&) { return line.convert.pdfa = true; }},
    {"--no-verify", nullptr, ValueKind::none, nullptr, 0, 0, forConvert,
     "copy Group 4 code without first decoding it to check it",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.noVerify = true;
     }},
    {"--set", nullptr, ValueKind::text, "KEY=VALUE", 0, 0, forConvert,
     "set a CALS document record (srcdocid, dstdocid, txtfilid, figid, srcgph,\n"
     "doccls, notes) in a CALS, TIFF or PDF output; may be given again",
     setRecord},
    {"--salvage", nullptr, ValueKind::none, nullptr, 0, 0, forConvert | forRepair,
     "a damaged input: keep the rows (or strips, tiles) that decode, the rest\n"
     "white, and say where the data broke and how much was kept",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.salvage = true;
     }},
    {"--keep-data", nullptr, ValueKind::none, nullptr, 0, 0, forRepair,
     "copy coded data that does not decode anyway, and say so",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.keepData = true;
     }},
    {"--output-dir", "-o", ValueKind::text, "DIR", 0, 0, forConvert,
     "convert every FILE into DIR, named after it with FMT's extension; the\n"
     "folders of a FILE given by a relative path are kept under DIR",
     setOutputDirectory},
    {"--jobs", "-j", ValueKind::number, "N", 1, 4096, forConvert | forCheck,
     "with -o, or check: N files at a time (default: one per core)",
     [](const OptionValue& value, CommandLine& line, std::string&) {
         line.jobs = static_cast<unsigned>(value.number);
         // Marks the count as chosen by the user, which the number alone could not tell from a
         // default.
         return line.jobsGiven = true;
     }},
    {"--recursive", "-r", ValueKind::none, nullptr, 0, 0, forConvert | forCheck,
     "with -o, or check: a FILE (or a line of LIST) that is a folder stands\n"
     "for every file below it; links to folders are followed, each folder once;\n"
     "a FIFO or device below a folder is reported and skipped (named, it is read)",
     [](const OptionValue&, CommandLine& line, std::string&) { return line.recursive = true; }},
    {"--files-from", nullptr, ValueKind::text, "LIST", 0, 0, forConvert | forCheck,
     "with -o, or check: also take the files named in LIST, one path a line\n"
     "(- for standard input)",
     setFilesFrom},
    {"--no-clobber", "-n", ValueKind::none, nullptr, 0, 0, forConvert,
     "leave an output that exists as it is and say so (to resume a batch)",
     [](const OptionValue&, CommandLine& line, std::string&) {
         return line.convert.noClobber = true;
     }},
    {"--report", nullptr, ValueKind::text, "FILE", 0, 0, forConvert,
     "with -o: write FILE as JSON, one record per input (result, output, notes);\n"
     "refused before the batch runs when FILE is an input or an output",
     setReport},
    {"--quiet", "-q", ValueKind::none, nullptr, 0, 0, forInfo | forConvert | forCheck | forServe,
     "no notes, no progress bar; info --json: errors on standard output only;\n"
     "check: only the files with warnings or errors, and the total; serve: no log line\n"
     "per request",
     [](const OptionValue&, CommandLine& line, std::string&) {
         // --quiet and --verbose write the same field, so when both are given the one applied last
         // holds.
         line.verbosity = Verbosity::quiet;
         return true;
     }},
    {"--verbose", "-v", ValueKind::none, nullptr, 0, 0, forConvert,
     "one line per file: what was read, what was written and how",
     [](const OptionValue&, CommandLine& line, std::string&) {
         line.verbosity = Verbosity::verbose;
         return true;
     }},
};

// Shared by the error of checkNumber and the help, so both state a range in the same words, such
// as "1 to 4096".
std::string rangeText(const OptionRow& row) {
    return std::to_string(row.lowest) + " to " + std::to_string(row.highest);
}

// Fills in the first {range} only, 7 being its length, and returns a text without one unchanged.
// The help of --orientation comes out with "(0 to 8)".
std::string withRange(const OptionRow& row, std::string text) {
    std::size_t at = text.find("{range}");
    if (at != std::string::npos) text.replace(at, 7, rangeText(row));
    return text;
}

}  // namespace

// Names must match exactly and in full. The pointer leads into the constant table, so it stays
// valid for the whole run.
const OptionRow* findOption(const std::string& name, unsigned command) {
    for (const OptionRow& row : optionRows) {
        bool named = name == row.name || (row.shortName != nullptr && name == row.shortName);
        // A name that exists but does not belong to the command counts as not found: -q with
        // forRepair gives nullptr. The search goes on past such a row, so two rows could share a
        // name if their commands differ.
        if (named && (row.commands & command) != 0) return &row;
    }
    return nullptr;
}

// Use number only when the result is "", since a value outside the range has been written to it by
// then. The message gives the long name even if the short one was typed: -j 0 yields "--jobs takes
// a whole number from 1 to 4096, not '0'".
std::string checkNumber(const OptionRow& row, const std::string& text, int64_t& number) {
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, number);
    // The parse result is tested before the range, because from_chars leaves number untouched when
    // it finds no number or one that overflows.
    if (text.empty() || problem != std::errc() || stop != end || number < row.lowest ||
        number > row.highest) {
        return std::string(row.name) + " takes a whole number from " + rangeText(row) + ", not '" +
               text + "'";
    }
    return "";
}

std::string optionHelp(unsigned command) {
    // The width of the names column; help texts start behind it.
    constexpr std::size_t column = 20;
    std::string help;
    for (const OptionRow& row : optionRows) {
        if ((row.commands & command) == 0) continue;
        std::string names = std::string("  ") + (row.shortName ? row.shortName : row.name);
        if (row.shortName) names += std::string(", ") + row.name;
        if (row.valueName) names += std::string(" ") + row.valueName;
        std::string text = withRange(row, row.help);
        // Names of up to 18 characters are padded, which leaves at least two spaces before the
        // text. Longer ones get a line of their own: "  -n, --no-clobber" has 18 and stays beside
        // its help, "  --files-from LIST" has 19 and does not.
        names += names.size() + 1 < column ? std::string(column - names.size(), ' ')
                                           : "\n" + std::string(column, ' ');
        // Indents the further lines of a help text to the same column. Each step of 21 passes the
        // newline and the 20 spaces just inserted, so no newline is met twice.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += column + 1)
            text.insert(at + 1, std::string(column, ' '));
        help += names + text + "\n";
    }
    return help;
}

const OptionRow* optionRowsBegin() {
    return std::begin(optionRows);
}

const OptionRow* optionRowsEnd() {
    return std::end(optionRows);
}

// The line breaks of the help are kept, without optionHelp's indent, so the caller decides how to
// lay out the lines.
std::string optionHelpText(const OptionRow& row) {
    return withRange(row, row.help);
}
