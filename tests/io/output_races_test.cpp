// The writer against other actors: someone who may write to the output's folder and swaps the
// unfinished file for a link, and threads that save and load one path at the same time.
#include <gtest/gtest.h>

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
#include "tests/support/link_swapper.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

TEST(OutputRaces, AnUnfinishedFileSwappedForALinkNeverWritesThroughIt) {
    TempFolder victimFolder;
    TempFolder outputs;
    const std::string victim = victimFolder.path("victim");
    const std::vector<uint8_t> precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    writeWholeFile(victim, precious);
    const std::vector<uint8_t> page(64 * 1024, 0x5A);
    int refused = 0;
    {
        test_support::LinkSwapper swapper(outputs.path(""), victim, cals::io::isTemporaryName);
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
