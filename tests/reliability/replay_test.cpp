// Replays every kept fuzz input through the harness of the target that found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/harness/harnesses.h"
#include "tests/support/whole_files.h"

namespace {

namespace fs = std::filesystem;

// Only files directly in the target's own folder are replayed. A target without a folder passes
// with nothing to do; without that check the directory iterator would throw.
void replayFolder(const harness::NamedHarness& target) {
    fs::path folder = fs::path(CALS_TEST_DATA_DIR) / "fuzz-regressions" / target.name;
    if (!fs::is_directory(folder)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        std::vector<uint8_t> input = test_support::readWholeFile(entry.path());
        EXPECT_EQ(target.run(input.data(), input.size()), "");
    }
}

#if defined(CALS_REPLAY_PLATFORM)
// Chosen at build time, with the platform table taking precedence if both macros are defined. The
// tests below loop over whichever table this names.
constexpr auto& targets = harness::platformHarnesses;
#elif defined(CALS_REPLAY_API)
constexpr auto& targets = harness::apiHarnesses;
#else
constexpr auto& targets = harness::doublesHarnesses;
#endif

TEST(FuzzRegressions, EveryKeptInputPassesItsHarness) {
    for (const harness::NamedHarness& target : targets) replayFolder(target);
}

#ifdef CALS_REPLAY_PLATFORM
// A check must take any file, so it takes every input kept by any target.
TEST(FuzzRegressions, CheckTakesTheInputsOfEveryTarget) {
    // Unlike replayFolder, this has no check for a missing folder, so the iterator throws unless
    // it exists.
    fs::path kept = fs::path(CALS_TEST_DATA_DIR) / "fuzz-regressions";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kept)) {
        // The walk also yields the target folders themselves, which are not inputs, and a
        // README.md at any depth is passed over.
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().string());
        std::vector<uint8_t> input = test_support::readWholeFile(entry.path());
        EXPECT_EQ(harness::runCheckInput(input.data(), input.size()), "");
    }
}
#endif

TEST(FuzzRegressions, EmptyAndTinyInputsPassEveryHarness) {
    // The other 62 bytes are zero, and each size below takes a prefix: size 1 is 0xA0 alone, size
    // 8 is 0xA0, 0x81 and six zeros. Size 0 still passes a valid pointer, which an empty vector's
    // data() need not give.
    const uint8_t bytes[64] = {0xA0, 0x81};
    for (const harness::NamedHarness& target : targets) {
        for (std::size_t size : {0, 1, 8, 41, 64}) {
            SCOPED_TRACE(std::string(target.name) + " size " + std::to_string(size));
            EXPECT_EQ(target.run(bytes, size), "");
        }
    }
}

}  // namespace
