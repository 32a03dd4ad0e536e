// calstool's commands and their help texts, in one table, and the version.
#pragma once

#include <string>

#include "tools/command_line.h"

struct CommandRow {
    const char* name;   // "info"
    Command command;    // what the parser makes of it
    unsigned options;   // the CommandBit of its options
    const char* usage;  // the usage lines, each "calstool NAME ..."
    const char* about;  // one line for the program's help
    const char* text;   // the command's help above its options
    const char* after;  // the command's help below its options
};

// The row of a command by name; nullptr when there is none.
const CommandRow* findCommand(const std::string& name);
// "info and convert", for messages.
std::string commandNames();

// The help of one command or, for "", of the program.
std::string usageText(const std::string& topic);
const char* versionText();
// The commands in the table's order, for the manual page.
const CommandRow* commandRowsBegin();
const CommandRow* commandRowsEnd();
