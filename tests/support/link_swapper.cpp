#include "tests/support/link_swapper.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>

namespace test_support {

LinkSwapper::LinkSwapper(const std::string& folder, const std::string& victim,
                         std::function<bool(const std::string&)> swapped)
    : folder_(folder),
      victim_(victim),
      swapped_(std::move(swapped)),
      watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(watch_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    thread_ = std::thread([this] { run(); });
}

LinkSwapper::~LinkSwapper() {
    stop_ = true;
    thread_.join();
    close(watch_);
}

void LinkSwapper::run() {
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
        pollfd ready{watch_, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) continue;
        const ssize_t got = read(watch_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !swapped_(event->name)) continue;
            const std::string bait = folder_ + "/.bait";
            if (symlink(victim_.c_str(), bait.c_str()) != 0) continue;
            if (rename(bait.c_str(), (folder_ + "/" + event->name).c_str()) == 0) ++swaps_;
            unlink(bait.c_str());
        }
    }
}

}  // namespace test_support
