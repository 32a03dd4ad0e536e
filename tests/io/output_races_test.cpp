// The writer against other actors: someone who may write to the output's folder and swaps the
// unfinished file for a link, and threads that save and load one path at the same time.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "io/output_file.h"
#include "io/temporaries.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_files.h"

namespace {

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

// Each name that appears in `folder` and looks like a temporary is at once replaced by a link
// to `victim`, as fast as inotify tells of it.
class LinkSwapper {
  public:
    LinkSwapper(const std::string& folder, const std::string& victim)
        : folder_(folder), victim_(victim), watch_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(watch_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        thread_ = std::thread([this] { run(); });
    }
    ~LinkSwapper() {
        stop_ = true;
        thread_.join();
        close(watch_);
    }
    int swaps() const { return swaps_; }

  private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        while (!stop_) {
            const ssize_t got = read(watch_, buffer, sizeof buffer);
            if (got <= 0) continue;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || !cals::io::isTemporaryName(event->name)) continue;
                const std::string bait = folder_ + "/bait-" + std::to_string(swaps_);
                if (symlink(victim_.c_str(), bait.c_str()) != 0) continue;
                if (rename(bait.c_str(), (folder_ + "/" + event->name).c_str()) == 0) ++swaps_;
                unlink(bait.c_str());
            }
        }
    }

    std::string folder_;
    std::string victim_;
    int watch_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

TEST(OutputRaces, AnUnfinishedFileSwappedForALinkNeverWritesThroughIt) {
    TempFolder victimFolder;
    TempFolder outputs;
    const std::string victim = victimFolder.path("victim");
    const std::vector<uint8_t> precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    writeWholeFile(victim, precious);
    const std::vector<uint8_t> page(64 * 1024, 0x5A);
    int refused = 0;
    {
        LinkSwapper swapper(outputs.path(""), victim);
        for (int round = 0; round < 200; ++round) {
            cals::io::WriteStatus status = cals::io::writeWholeFile(outputs.path("page.png"), page);
            if (!status.ok()) {
                EXPECT_EQ(status.error, ESTALE) << status.message;
                ++refused;
            }
        }
    }
    EXPECT_EQ(readWholeFile(victim), precious);
    EXPECT_LT(refused, 200);
}

// Savers of one path and a reader of it: every load finds one whole save, never a mix or a
// part.
TEST(OutputRaces, ReadersOfAPathThatThreadsSaveFindWholeFilesOnly) {
    TempFolder folder;
    const std::string path = folder.path("sheet.cal");
    constexpr std::size_t size = 256 * 1024;
    writeWholeFile(path, std::vector<uint8_t>(size, 'a'));
    std::atomic<bool> done{false};
    std::vector<std::thread> savers;
    for (char letter : {'b', 'c', 'd'}) {
        savers.emplace_back([&, letter] {
            const std::vector<uint8_t> bytes(size, static_cast<uint8_t>(letter));
            for (int round = 0; round < 40; ++round)
                EXPECT_TRUE(cals::io::writeWholeFile(path, bytes).ok());
        });
    }
    std::thread watcher([&] {
        for (auto& saver : savers) saver.join();
        done = true;
    });
    int loads = 0;
    while (!done) {
        const std::vector<uint8_t> loaded = readWholeFile(path);
        ASSERT_EQ(loaded.size(), size);
        ASSERT_EQ(std::count(loaded.begin(), loaded.end(), loaded[0]),
                  static_cast<std::ptrdiff_t>(size));
        ++loads;
    }
    watcher.join();
    EXPECT_GT(loads, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
