// An attacker who may write to a folder: each name that appears there and that `swapped`
// picks is at once replaced by a symbolic link to a victim file, as fast as inotify tells of
// it, until the swapper is destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

class LinkSwapper {
  public:
    LinkSwapper(const std::string& folder, const std::string& victim,
                std::function<bool(const std::string&)> swapped);
    ~LinkSwapper();
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    int swaps() const { return swaps_; }

  private:
    void run();

    std::string folder_;
    std::string victim_;
    std::function<bool(const std::string&)> swapped_;
    int watch_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

}  // namespace test_support
