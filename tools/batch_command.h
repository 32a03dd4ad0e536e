// calstool convert --to FMT -o DIR [-j N] [-r] [--files-from LIST] FILE...: many files on
// several threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/command_line.h"

// Converts every file, going on past failures; returns the exit status (0 only when every
// file was converted or, with --no-clobber, left as it was).
int runBatch(const CommandLine& line);

// How a batch shares the machine: the files converted side by side (-j N, or one for every core
// when N is 0, never more than there are files), and the threads that each file codes its
// tiles on (0, as many as its tiles are worth, when it runs alone).
struct BatchThreads {
    unsigned jobs = 1;
    int32_t codecThreads = 0;
};
BatchThreads batchThreads(unsigned jobsAsked, std::size_t files);
