// Every option of calstool in one table: its names, its value, the commands that take it and
// its help text, so that the parser and the help cannot drift apart. A new option is one row.
#pragma once

#include <cstdint>
#include <string>

#include "tools/command_line.h"

// The commands that take an option, as bits.
enum CommandBit : unsigned {
    forInfo = 1u,
    forConvert = 2u,
    forCheck = 4u,
    forRepair = 8u,
    forServe = 16u
};

enum class ValueKind { none, number, text };

// What an option is given: the text, and for a number option its value.
struct OptionValue {
    std::string text;
    int64_t number = 0;
};

struct OptionRow {
    const char* name;       // "--dpi"
    const char* shortName;  // "-o", or nullptr
    ValueKind kind;
    const char* valueName;  // "N", shown in the help; nullptr without a value
    int64_t lowest;         // a number option's range
    int64_t highest;
    unsigned commands;  // CommandBit values
    // The help, in lines of the help text; "{range}" stands for "LOWEST to HIGHEST".
    const char* help;
    // Stores the value; false with error set when it cannot be used.
    bool (*apply)(const OptionValue& value, CommandLine& line, std::string& error);
};

// The row of an option by its long or short name, among those of command; nullptr if none.
const OptionRow* findOption(const std::string& name, unsigned command);

// "--dpi takes a whole number from 1 to 65535, not 'x'", or "" when text is one.
std::string checkNumber(const OptionRow& row, const std::string& text, int64_t& number);

// The help lines of every option of command, aligned.
std::string optionHelp(unsigned command);

// The table itself, in its order, and an option's help as optionHelp shows it (the range filled
// in): for the manual page.
const OptionRow* optionRowsBegin();
const OptionRow* optionRowsEnd();
std::string optionHelpText(const OptionRow& row);
