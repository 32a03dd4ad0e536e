// The inputs of a batch and the output of each, as the library's batch planner gives them
// (batch/batch_planner.h): calstool plans the whole batch before it converts a file.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_planner.h"
#include "tools/command_line.h"
#include "tools/outcome.h"

using BatchItem = cals::batch::PlanItem;

struct BatchPlan {
    Outcome outcome;  // a failure when the list of files cannot be read
    std::vector<BatchItem> items;
};

BatchPlan planBatch(const CommandLine& line);

// The same inputs without outputs, for commands that only read them (check).
struct InputList {
    Outcome outcome;  // a failure when the list of files cannot be read
    std::vector<std::string> paths;
    std::vector<std::string> skipped;  // error lines of what a walk found and did not take
    bool incomplete = false;           // a folder could not be read (its line is in skipped)
};

InputList listInputs(const CommandLine& line);
