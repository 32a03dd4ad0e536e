// Where an output really goes and what it keeps: the file a path names after its symbolic
// links, whether the caller may replace what stands there, and the mode and owner to keep.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace cals::io {

struct OutputTarget {
    std::string folder;  // the target's folder ("." for none)
    std::string leaf;    // the target's name in it
    bool exists = false;
    struct stat status {};  // of the existing target
};

// Follows the symbolic links of `path` to the file they lead to; 0 or errno (ELOOP for too
// many links, ENOENT for a link that leads nowhere, EISDIR for a folder).
int resolveTarget(const std::string& path, OutputTarget& target);

// Why the existing target may not be replaced by the caller (errno), or 0. The caller may
// replace a regular file that it may write, as cp would open it for writing.
int replaceRefusal(int folder, const OutputTarget& target);

// True while `name` in `folder` is the file open as `file`: nobody has put another in its place.
bool namesFile(int folder, const std::string& name, int file);

// Gives the new file `file` the mode, owner and group of the file it replaces: the owner and
// group where the process may set them, the set-id bits only with the owner kept.
void keepModeAndOwner(int file, const struct stat& replaced);

}  // namespace cals::io
