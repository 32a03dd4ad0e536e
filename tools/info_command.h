// calstool info [--json] FILE...: what the filter's fltInfo says about each file.
#pragma once

#include "tools/command_line.h"

// Returns the exit status: 0 only when every file was recognised.
int runInfo(const CommandLine& line);
