/*
 * Turns an output path into the folder and name where the bytes should land, and answers questions
 * about what stands there. resolveTarget follows links one at a time and fills the target, whose
 * type and write access replaceRefusal then checks. The remaining functions take an open
 * descriptor, either to compare it with a name or to copy mode and ownership onto it.
 */
#include "io/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace cals::io {

namespace {

constexpr int largestLinkChain = 40;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int readLink(const std::string& path, std::string& contents) {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return errno;
    // readlink cuts a long destination without an error, so a full buffer may hold only part of it
    // and is refused.
    if (static_cast<std::size_t>(length) == buffer.size()) return ENAMETOOLONG;
    contents.assign(buffer.data(), static_cast<std::size_t>(length));
    return 0;
}

}  // namespace

int resolveTarget(const std::string& path, OutputTarget& target) {
    if (path.empty()) return ENOENT;
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) return errno;
            // A link that leads nowhere is refused, as cp refuses to write through one.
            if (links > 0) return ENOENT;
            target.exists = false;
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISDIR(status.st_mode)) return EISDIR;
            target.exists = true;
            target.status = status;
            break;
        }
        // Here links counts those already followed: 40 are allowed, and a 41st ends the walk,
        // which also stops a loop.
        if (links == largestLinkChain) return ELOOP;
        std::string destination;
        if (int error = readLink(current, destination); error != 0) return error;
        // A relative destination starts from the folder that holds the link, not from the working
        // directory: "a/b" leading to "c" becomes "a/c".
        current = destination[0] == '/' ? destination : folderOf(current) + "/" + destination;
    }
    target.folder = folderOf(current);
    target.leaf = leafOf(current);
    // A missing path such as "new/" gets here with an empty leaf, which cannot name a file.
    if (target.leaf.empty() || target.leaf == "." || target.leaf == "..") return EISDIR;
    return 0;
}

int replaceRefusal(int folder, const OutputTarget& target) {
    if (!target.exists) return 0;
    if (!S_ISREG(target.status.st_mode)) return EINVAL;
    // AT_EACCESS tests the effective user and group, as opening the file would; the default tests
    // the real ones.
    if (::faccessat(folder, target.leaf.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

bool namesFile(int folder, const std::string& name, int file) {
    struct stat named {
    }, open{};
    // Device and inode together identify a file. A symbolic link is compared as itself, so even a
    // link to the open file gives false.
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(file, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void keepModeAndOwner(int file, const struct stat& replaced) {
    struct stat created {};
    if (::fstat(file, &created) != 0) return;
    bool ownerKept = created.st_uid == replaced.st_uid;
    if (created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid) {
        if (::fchown(file, replaced.st_uid, replaced.st_gid) == 0) {
            ownerKept = true;
        } else {
            // A process that may not give the file away may still give it the group.
            (void)::fchown(file, static_cast<uid_t>(-1), replaced.st_gid);
        }
    }
    // The mode comes after the owner because fchown may clear the set-id bits. If the owner could
    // not be kept, 04755 becomes 0755.
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    (void)::fchmod(file, mode);
}

}  // namespace cals::io
