// calstool convert IN OUT: one file read, changed as the options say, and written.
#pragma once

#include "tools/command_line.h"

// The convert command with one input and one output; returns the exit status.
int runConvert(const CommandLine& line);
