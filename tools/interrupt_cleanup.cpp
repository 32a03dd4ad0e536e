#include "tools/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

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
