// calstool info [--json] FILE...: what each file holds, for every format that calstool reads.
#pragma once

#include "tools/command_line.h"

// Returns the exit status: 0 only when every file was described.
int runInfo(const CommandLine& line);
