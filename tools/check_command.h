// calstool check [--json] [-q] [-j N] [-r] [--files-from LIST] [--max-pixels N] FILE...: every
// finding of a check of each file, with its severity and byte offset, a summary line per file
// and a total over all of them.
#pragma once

#include "tools/command_line.h"

// Returns the exit status: 0 when no file has an error, 1 when one has or cannot be read.
int runCheck(const CommandLine& line);
