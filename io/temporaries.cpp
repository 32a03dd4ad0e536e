/*
 * Creates and names the temporary files that stand beside an output while it is written, and
 * clears them away. Each generated name carries a mark and the writer's process id. A process-wide
 * set under one mutex records this process's named temporaries, so that they can all be removed at
 * once; functions ending in Held expect the caller to have that lock already. Leftovers of other
 * processes are found by listing a folder and testing the name, the process and the file lock in
 * turn.
 */
#include "io/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <set>

namespace cals::io {

namespace {

constexpr char mark[] = ".calsfilter-";
constexpr int attempts = 100;

// The mutex is not recursive: a thread that has a RegistryHold must call nameAnonymousHeld, since
// nameAnonymous would lock again.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// Under registryLock.
std::set<std::string>& registered() {
    static std::set<std::string> names;
    return names;
}

std::string joined(const std::string& folderPath, const std::string& name) {
    return folderPath + "/" + name;
}

std::string randomSuffix() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(6, 'x');
    // sizeof counts the closing zero byte, so one is taken off to keep it out of the names.
    for (char& letter : suffix) letter = letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// "." + leaf + mark + pid + "-" + six letters, cut to fit a name of 255 bytes.
std::string temporaryName(const std::string& leaf) {
    const std::string tail = mark + std::to_string(::getpid()) + "-" + randomSuffix();
    // With pid 1234 the tail is 12 + 4 + 1 + 6 = 23 bytes, leaving 231 for the leaf. Only the leaf
    // is cut, so the mark and pid stay readable.
    const std::size_t room = 255 - 1 - tail.size();
    return "." + leaf.substr(0, room) + tail;
}

// The writer's process id in a temporary name, or 0.
pid_t writerOf(const std::string& name) {
    // The last mark counts, because the leaf before it may contain the same text.
    // ".a.pdf.calsfilter-1234-abcdef" gives 1234.
    const std::size_t at = name.rfind(mark);
    if (at == std::string::npos) return 0;
    const char* digits = name.c_str() + at + sizeof mark - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

bool runs(pid_t pid) {
    // Signal 0 only tests for the process. An error other than ESRCH, such as EPERM for another
    // user's process, counts as running, so its file is kept.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// True when the file `name` in `folder` is a temporary that nobody writes any more.
bool isStale(int folder, const std::string& name) {
    const pid_t writer = writerOf(name);
    if (writer == 0 || runs(writer)) return false;
    // O_NONBLOCK keeps the open from waiting on a FIFO with such a name, and O_NOFOLLOW refuses a
    // symbolic link.
    const int file =
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return false;
    struct stat status {};
    // The lock fails while a writer still holds its own, for instance through a descriptor shared
    // with a forked child.
    const bool stale = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::flock(file, LOCK_EX | LOCK_NB) == 0;
    ::close(file);
    return stale;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    // ".calstool-": the unfinished files of earlier releases and of the Python batches.
    return name.size() > 1 && name[0] == '.' &&
           (name.find(mark) != std::string::npos || name.find(".calstool-") != std::string::npos);
}

RegistryHold::RegistryHold() : lock_(registryLock()) {}

int createNamedTemporary(int folder, const std::string& folderPath, const std::string& leaf,
                         mode_t mode, std::string& name) {
    // Held from creation to registration, so removeEveryTemporaryAndClose cannot run in between
    // and miss the new file.
    RegistryHold hold;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporaryName(leaf);
        const int file = ::openat(folder, name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file < 0 && errno == EEXIST) continue;
        if (file < 0) return -1;
        ::flock(file, LOCK_EX | LOCK_NB);
        registered().insert(joined(folderPath, name));
        return file;
    }
    errno = EEXIST;
    return -1;
}

int nameAnonymous(int file, int folder, const std::string& folderPath, const std::string& leaf,
                  std::string& name) {
    RegistryHold hold;
    return nameAnonymousHeld(file, folder, folderPath, leaf, name);
}

int nameAnonymousHeld(int file, int folder, const std::string& folderPath, const std::string& leaf,
                      std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporaryName(leaf);
        // AT_SYMLINK_FOLLOW makes the link go to the open file itself; without it the call would
        // try to link the /proc entry.
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            registered().insert(joined(folderPath, name));
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// The folder must be spelled as it was at registration: "out" and "./out" make different keys, and
// the entry would stay.
void forgetTemporaryHeld(const std::string& folderPath, const std::string& name) {
    registered().erase(joined(folderPath, name));
}

void removeEveryTemporaryAndClose() {
    // The lock is kept for good: a thread that would create or rename one waits forever.
    registryLock().lock();
    for (const std::string& path : registered()) ::unlink(path.c_str());
    registered().clear();
}

std::size_t removeStaleTemporaries(const std::string& folderPath) {
    const int folder =
        ::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    // On success the listing owns the descriptor, which stays usable for isStale and unlinkat
    // until closedir closes it.
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name) || !isStale(folder, name)) continue;
        if (::unlinkat(folder, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

}  // namespace cals::io
