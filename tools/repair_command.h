// calstool repair [OPTIONS] IN OUT: writes IN with a standard CALS text header in front of its
// coded data, copied byte for byte.
#pragma once

#include "tools/command_line.h"

// Returns the exit status: 0 when OUT was written, 1 when the repair was refused, 2 when OUT
// is IN itself.
int runRepair(const CommandLine& line);
