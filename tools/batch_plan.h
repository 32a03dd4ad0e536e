// The inputs of a batch and the output of each: the FILE arguments, the files below each folder
// with -r, and the lines of --files-from, in that order. An input given by a relative path
// keeps its folders under the output folder (box1/0001.cal and box2/0001.cal do not collide);
// a file found below a folder given by any other path keeps its folders from that folder on.
// A walk follows links to folders, each folder once (a link back into the walk is reported and
// not followed), and reports what is no file to read (a FIFO, a socket, a device) and skips it:
// such an input is read only when it is named.
#pragma once

#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/outcome.h"

struct BatchItem {
    std::string input;
    std::string output;
    std::string refusal;   // why the input is not converted at all (e.g. two write one output)
    bool skipped = false;  // the refusal is a skip (nothing to read), not a failure
    bool foundByWalk = false;
};

struct BatchPlan {
    Outcome outcome;  // a failure when the list of files cannot be read
    std::vector<BatchItem> items;
};

BatchPlan planBatch(const CommandLine& line);

// The same inputs without outputs, for commands that only read them (check).
struct InputList {
    Outcome outcome;  // a failure when the list of files or a folder cannot be read
    std::vector<std::string> paths;
    std::vector<std::string> skipped;  // error lines of what a walk found and did not take
};

InputList listInputs(const CommandLine& line);
