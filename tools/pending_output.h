// An output that appears whole or not at all. It is written under a temporary name in the
// folder of its final name, synced, and renamed over the final name only on success; a failure,
// or an interruption (tools/interrupt_cleanup.h), leaves whatever stood there before. Standard
// output ("-") is written into a memory file and copied out once it is whole.
#pragma once

#include <string>
#include <vector>

#include "tools/outcome.h"

class PendingOutput {
  public:
    PendingOutput() = default;
    ~PendingOutput();  // removes the temporary file unless it was committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates the temporary file for finalPath ("-" for standard output).
    Outcome open(const std::string& finalPath);
    // Where the writer writes: the temporary file.
    const std::string& writePath() const { return writePath_; }
    // Syncs the temporary file and renames it over the final name, then syncs the folder unless
    // the caller does so later (syncFolderToo); without replace, a file that appeared at the final
    // name in the meantime is left alone and the commit fails.
    Outcome commit(bool replace, bool syncFolderToo = true);
    // Removes the temporary file.
    void discard();
    // Commits several files as one: each is synced, then all are renamed over their final
    // names, or none is and every final name keeps what stood there (no standard output).
    static Outcome commitTogether(const std::vector<PendingOutput*>& outputs, bool replace,
                                  bool syncFolderToo = true);

  private:
    Outcome commitToStandardOutput();

    std::string finalPath_;
    std::string writePath_;
    int memoryFile_ = -1;  // for standard output
    bool pending_ = false;
};

// Syncs a folder, so that the names renamed into it last; 0 or errno.
int syncFolder(const std::string& folder);

// True when name is one of the temporary files that PendingOutput makes.
bool isPendingOutputName(const std::string& name);
