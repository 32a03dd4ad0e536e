// calstool serve: opens the server's library (libcalsserve, beside calstool or in its library
// folder) and hands it the settings, so that no other command loads what the server needs.
#pragma once

#include "tools/command_line.h"

int runServe(const CommandLine& line);
