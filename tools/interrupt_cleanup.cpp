#include "tools/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::mutex registryLock;
std::set<std::string> temporaries;  // under registryLock
bool interrupted = false;           // under registryLock

sigset_t watchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void endBySignal(int number) {
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

void watch(sigset_t signals) {
    int number = 0;
    while (sigwait(&signals, &number) != 0) {
    }
    // The lock is kept to the end: no file is registered or renamed after this point.
    registryLock.lock();
    interrupted = true;
    for (const std::string& path : temporaries) unlink(path.c_str());
    std::fflush(nullptr);
    endBySignal(number);
}

}  // namespace

void watchInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t signals = watchedSignals();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread(watch, signals).detach();
    });
}

int createRegisteredTemporary(std::string& pattern) {
    std::lock_guard<std::mutex> hold(registryLock);
    if (interrupted) {
        errno = EINTR;
        return -1;
    }
    int file = mkstemp(pattern.data());
    if (file >= 0) temporaries.insert(pattern);
    return file;
}

void forgetTemporary(const std::string& path) {
    std::lock_guard<std::mutex> hold(registryLock);
    temporaries.erase(path);
}

int renameRegistered(const std::string& from, const std::string& to, bool replace) {
    std::lock_guard<std::mutex> hold(registryLock);
    unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0) return errno;
    temporaries.erase(from);
    return 0;
}

namespace {

// Puts from at to. A file already at to is exchanged into from's place, so that it can be put
// back; exchanged tells whether that happened. 0 or errno.
int putInPlace(const RegisteredRename& rename, bool replace, bool& exchanged) {
    exchanged = false;
    // An exchange would put a folder aside where rename refuses to replace it.
    struct stat status {};
    if (lstat(rename.to.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
    if (replace) {
        if (renameat2(AT_FDCWD, rename.from.c_str(), AT_FDCWD, rename.to.c_str(),
                      RENAME_EXCHANGE) == 0) {
            exchanged = true;
            return 0;
        }
        // ENOENT: nothing stands at to; EINVAL: the file system cannot exchange.
        if (errno != ENOENT && errno != EINVAL) return errno;
        if (errno == EINVAL &&
            renameat2(AT_FDCWD, rename.from.c_str(), AT_FDCWD, rename.to.c_str(), 0) == 0)
            return 0;
    }
    if (renameat2(AT_FDCWD, rename.from.c_str(), AT_FDCWD, rename.to.c_str(), RENAME_NOREPLACE) !=
        0)
        return errno;
    return 0;
}

// Undoes putInPlace: the new file goes back to from, the old one (if any) back to to.
void takeBack(const RegisteredRename& rename, bool exchanged) {
    unsigned flags = exchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    renameat2(AT_FDCWD, rename.to.c_str(), AT_FDCWD, rename.from.c_str(), flags);
}

}  // namespace

int renameAllRegistered(const std::vector<RegisteredRename>& renames, bool replace) {
    std::lock_guard<std::mutex> hold(registryLock);
    std::vector<bool> exchanged(renames.size(), false);
    for (std::size_t i = 0; i < renames.size(); ++i) {
        bool swapped = false;
        int error = putInPlace(renames[i], replace, swapped);
        if (error != 0) {
            while (i-- > 0) takeBack(renames[i], exchanged[i]);
            return error;
        }
        exchanged[i] = swapped;
    }
    for (std::size_t i = 0; i < renames.size(); ++i) {
        // After an exchange, from names the file that was replaced.
        if (exchanged[i]) unlink(renames[i].from.c_str());
        temporaries.erase(renames[i].from);
    }
    return 0;
}
