/*
 * Blocks a set of signals and leaves them to one detached thread, which waits for the first,
 * cleans up and ends the process by that same signal.
 */
#include "tools/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "io/temporaries.h"

namespace {

sigset_t watchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) sigaddset(&signals, number);
    return signals;
}

[[noreturn]] void endBySignal(int number) {
    // The default action and the unblocking are both needed for raise to end the process, so that
    // the parent sees a death by signal. The exit status below is a fallback, 130 for SIGINT (2).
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
    // No file is created or renamed into place after this point.
    cals::io::removeEveryTemporaryAndClose();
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
