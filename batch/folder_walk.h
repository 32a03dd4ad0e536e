// A walk of the tree below a folder, one folder at a time, so that a tree of millions of files
// is never listed whole: each folder's files sorted by name, then what it passes over, then the
// folders below it in name order. Links to folders are followed, each folder once (a link back
// into the walk is passed over, and said); the output folder is not walked; only regular files
// are taken (a FIFO would wait for a writer for ever); a link that leads nowhere is taken, to
// fail by its name; the unfinished files of output writers are left out.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cals::batch {

// Why a walk passes over what it found.
enum class Passing {
    fifo,           // a FIFO: read, it would wait for a writer for ever
    notRegular,     // a socket, a device
    walkedAlready,  // a link to a folder that the walk takes already
};

struct FolderListing {
    std::string folder;              // the folder's path, as the walk reached it
    std::string place;               // its place below the output folder ("" for none)
    std::vector<std::string> files;  // the names of the files to take, sorted
    // What the walk found in the folder and passes over, sorted by path.
    std::vector<std::pair<std::string, Passing>> passed;
    std::string error;  // why the folder cannot be listed, or ""
};

class FolderWalk {
  public:
    // The walk of `top`, whose files take their places below `place`; `passedFolder` (the
    // output folder, or "") is not walked.
    FolderWalk(const std::string& top, const std::string& place, const std::string& passedFolder);

    // The next folder; false when the walk is over.
    bool next(FolderListing& listing);

  private:
    using Identity = std::pair<dev_t, ino_t>;
    struct Pending {
        std::string folder;
        std::string place;
    };

    void list(FolderListing& listing);

    std::vector<Pending> pending_;  // the folders still to list, the next one last
    std::set<Identity> walked_;
    bool passesOne_ = false;
    Identity passed_{};
};

// `path` joined with `name` as a walk joins them ("tree/" and "a": "tree/a").
std::string joinedPath(const std::string& path, const std::string& name);

}  // namespace cals::batch
