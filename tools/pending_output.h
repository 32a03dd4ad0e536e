// An output of calstool, whole or not at all: a file goes through the project's one output
// writer (io/output_file.h), which removes it on an interruption (tools/interrupt_cleanup.h);
// standard output ("-") is written into a memory file and copied out once it is whole.
#pragma once

#include <string>
#include <vector>

#include "io/output_file.h"
#include "tools/outcome.h"

class PendingOutput {
  public:
    PendingOutput() = default;
    ~PendingOutput();  // removes the unfinished file unless it was committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates the file that will become finalPath ("-" for standard output).
    Outcome open(const std::string& finalPath);
    // Where a writer that takes a name writes: the unfinished file itself, by its descriptor.
    const std::string& writePath() const { return writePath_; }
    // The unfinished file, for writers that take a descriptor.
    int descriptor() const;
    // Syncs the file and puts it at the final name, then syncs the folder unless the caller
    // does so later (syncFolderToo); without replace, a file that appeared at the final name
    // in the meantime is left alone and the commit fails.
    Outcome commit(bool replace, bool syncFolderToo = true);
    // Removes the unfinished file.
    void discard();
    // Commits several files as one: all are put at their final names, or none is and every
    // final name keeps what stood there (no standard output).
    static Outcome commitTogether(const std::vector<PendingOutput*>& outputs, bool replace,
                                  bool syncFolderToo = true);

  private:
    Outcome commitToStandardOutput();

    cals::io::OutputFile file_;
    std::string writePath_;
    int memoryFile_ = -1;  // for standard output
};

// True when name is one of the unfinished files that an output writer makes.
bool isPendingOutputName(const std::string& name);
