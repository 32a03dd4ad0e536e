// calstool convert --to FMT -o DIR [-j N] [-r] [--files-from LIST] FILE...: many files on
// several threads.
#pragma once

#include "tools/command_line.h"

// Converts every file, going on past failures; returns the exit status (0 only when every
// file was converted or, with --no-clobber, left as it was).
int runBatch(const CommandLine& line);
