/*
 * Lists a directory tree one folder per call, with an explicit stack in place of recursion. The
 * constructor puts the top folder on the stack; next pops one entry and hands it to list, which
 * reads it and pushes its subfolders. Folders are told apart by device and inode rather than by
 * path, and the set of those seen lasts for the whole walk, so a loop of links ends.
 */
#include "batch/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/temporaries.h"

namespace cals::batch {

namespace {

bool identityOf(const std::string& path, std::pair<dev_t, ino_t>& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// What a folder entry is, after a link: a folder, a file to take, or neither (and why).
enum class EntryKind { folder, file, notRegular, fifo };

EntryKind kindOf(const std::string& path, unsigned char type) {
    // d_type saves a stat only for a regular file. A link, a folder or DT_UNKNOWN goes to stat,
    // which follows links, so the answer is about the target.
    if (type == DT_REG) return EntryKind::file;
    struct stat status {};
    // A link that leads nowhere is taken, to fail by its name.
    if (::stat(path.c_str(), &status) != 0) return EntryKind::file;
    if (S_ISDIR(status.st_mode)) return EntryKind::folder;
    if (S_ISREG(status.st_mode)) return EntryKind::file;
    return S_ISFIFO(status.st_mode) ? EntryKind::fifo : EntryKind::notRegular;
}

std::string placeBelow(const std::string& place, const std::string& name) {
    return place.empty() ? name : joinedPath(place, name);
}

}  // namespace

std::string joinedPath(const std::string& path, const std::string& name) {
    if (path.empty()) return name;
    return path.back() == '/' ? path + name : path + '/' + name;
}

FolderWalk::FolderWalk(const std::string& top, const std::string& place,
                       const std::string& passedFolder) {
    pending_.push_back({top, place});
    // The top counts as walked from the start, so that a link back to it is passed over.
    if (Identity identity; identityOf(top, identity)) walked_.insert(identity);
    passesOne_ = !passedFolder.empty() && identityOf(passedFolder, passed_);
}

bool FolderWalk::next(FolderListing& listing) {
    if (pending_.empty()) return false;
    listing = FolderListing{};
    listing.folder = std::move(pending_.back().folder);
    listing.place = std::move(pending_.back().place);
    pending_.pop_back();
    list(listing);
    return true;
}

void FolderWalk::list(FolderListing& listing) {
    DIR* folder = ::opendir(listing.folder.c_str());
    if (folder == nullptr) {
        listing.error = std::strerror(errno);
        return;
    }
    std::vector<Pending> below;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared again after each entry because the stat calls in the loop can set it: a dangling
    // link would otherwise leave ENOENT behind and look like a failed read.
    errno = 0;
    for (const dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = joinedPath(listing.folder, name);
        switch (kindOf(path, entry->d_type)) {
            case EntryKind::folder: {
                Identity identity;
                if (!identityOf(path, identity)) {
                    // kindOf could stat the folder but this call could not; it is queued all the
                    // same, so that its own listing carries any error.
                    below.push_back({path, placeBelow(listing.place, name)});
                    break;
                }
                if (passesOne_ && identity == passed_) break;
                if (!walked_.insert(identity).second) {
                    listing.passed.emplace_back(path, Passing::walkedAlready);
                    break;
                }
                below.push_back({path, placeBelow(listing.place, name)});
                break;
            }
            case EntryKind::file:
                if (!io::isTemporaryName(name)) listing.files.push_back(name);
                break;
            case EntryKind::fifo:
                if (!io::isTemporaryName(name)) listing.passed.emplace_back(path, Passing::fifo);
                break;
            case EntryKind::notRegular:
                if (!io::isTemporaryName(name))
                    listing.passed.emplace_back(path, Passing::notRegular);
                break;
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) {
        listing.error = std::strerror(error);
        // A partial listing is not handed out, and below is dropped with it.
        listing.files.clear();
        listing.passed.clear();
        return;
    }
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.passed.begin(), listing.passed.end());
    // Descending order leaves the first name on top of the stack: a, b and c are pushed as c, b,
    // a, so a is popped next, and its own subfolders come before b.
    std::sort(below.begin(), below.end(),
              [](const Pending& a, const Pending& b) { return a.folder > b.folder; });
    for (Pending& folderBelow : below) pending_.push_back(std::move(folderBelow));
}

}  // namespace cals::batch
