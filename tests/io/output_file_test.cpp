#include "io/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/temporaries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using cals::io::Existing;
using cals::io::OutputFile;
using cals::io::WriteStatus;
using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

WriteStatus write(const std::string& path, const std::string& text,
                  Existing existing = Existing::replace) {
    return cals::io::writeWholeFile(path, bytesOf(text), existing);
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process and returns its exit status (for limits and identities that
// the test itself must not take on).
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputFile, AReplacedFileKeepsItsModeAndANewOneTakesTheUmasks) {
    TempFolder folder;
    const std::string secret = folder.path("secret.pdf");
    writeWholeFile(secret, bytesOf("old"));
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_TRUE(write(secret, "new").ok());
    EXPECT_EQ(readWholeFile(secret), bytesOf("new"));
    EXPECT_EQ(modeOf(secret), 0600u);

    // The umask applies by the kernel's rule, in a process of its own so that the test's
    // umask stays as it was.
    const std::string fresh = folder.path("fresh.pdf");
    EXPECT_EQ(inChild([&] {
                  ::umask(027);
                  return write(fresh, "new").ok() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(modeOf(fresh), 0640u);
    EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"fresh.pdf", "secret.pdf"}));
}

TEST(OutputFile, ALinkKeepsItsPlaceAndItsDestinationIsReplaced) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path("store"));
    const std::string stored = folder.path("store/page.cal");
    writeWholeFile(stored, bytesOf("old"));
    ASSERT_EQ(::chmod(stored.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("store/page.cal", folder.path("page.cal").c_str()), 0);
    ASSERT_EQ(::symlink("page.cal", folder.path("again.cal").c_str()), 0);

    ASSERT_TRUE(write(folder.path("again.cal"), "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("again.cal")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("page.cal")));
    EXPECT_EQ(readWholeFile(stored), bytesOf("new"));
    EXPECT_EQ(modeOf(stored), 0640u);
    EXPECT_EQ(namesIn(folder.path("store")), std::vector<std::string>{"page.cal"});

    // A link that leads nowhere is not written through; a loop of links is refused.
    ASSERT_EQ(::symlink("missing/page.cal", folder.path("dangling.cal").c_str()), 0);
    EXPECT_EQ(write(folder.path("dangling.cal"), "new").error, ENOENT);
    ASSERT_EQ(::symlink("loop.cal", folder.path("loop.cal").c_str()), 0);
    EXPECT_EQ(write(folder.path("loop.cal"), "new").error, ELOOP);
}

TEST(OutputFile, WhatCannotBeReplacedIsRefusedAndLeftAsItWas) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path("a folder"));
    WriteStatus onFolder = write(folder.path("a folder"), "new");
    EXPECT_EQ(onFolder.step, WriteStatus::Step::create);
    EXPECT_EQ(onFolder.error, EISDIR);
    EXPECT_EQ(write(folder.path("no such folder/page.cal"), "new").error, ENOENT);

    const std::string kept = folder.path("kept.cal");
    writeWholeFile(kept, bytesOf("old"));
    WriteStatus refused = write(kept, "new", Existing::keep);
    EXPECT_EQ(refused.error, EEXIST);
    EXPECT_EQ(readWholeFile(kept), bytesOf("old"));

    // A device is written into, never replaced.
    EXPECT_TRUE(write("/dev/null", "new").ok());
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"a folder", "kept.cal"}));
}

// As cp does: a caller who may not write a file does not replace it, even in a folder that it
// may write. (The tests run as root, who may write any file; the caller here is nobody.)
TEST(OutputFile, AFileTheCallerMayNotWriteIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path("").c_str(), 0777), 0);
    const std::string owned = folder.path("owned.cal");
    writeWholeFile(owned, bytesOf("root's"));
    ASSERT_EQ(::chmod(owned.c_str(), 0644), 0);
    std::string message;
    const int status = inChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
        WriteStatus refused = write(owned, "nobody's");
        if (refused.ok()) return 1;
        if (refused.error != EACCES) return 3;
        if (refused.message != "cannot replace the file: Permission denied") return 4;
        return write(folder.path("own.cal"), "nobody's").ok() ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWholeFile(owned), bytesOf("root's"));
    struct stat own {};
    ASSERT_EQ(::stat(folder.path("own.cal").c_str(), &own), 0);
    EXPECT_EQ(own.st_uid, 65534u);
}

TEST(OutputFile, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    TempFolder folder;
    const std::string given = folder.path("given.cal");
    writeWholeFile(given, bytesOf("old"));
    ASSERT_EQ(::chown(given.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(given.c_str(), 0604), 0);
    ASSERT_TRUE(write(given, "new").ok());
    struct stat status {};
    ASSERT_EQ(::stat(given.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

// A file too large for the process's limit, as with ulimit -f: the write fails, the old file
// stays whole and nothing is left beside it.
TEST(OutputFile, AWriteBeyondTheFileSizeLimitLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string page = folder.path("page.cal");
    writeWholeFile(page, bytesOf("old"));
    const int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        WriteStatus failed = write(page, std::string(100000, 'x'));
        return failed.step == WriteStatus::Step::write && failed.error == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWholeFile(page), bytesOf("old"));
    EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"page.cal"});
}

TEST(OutputFile, ADiscardedOrAbandonedFileLeavesNothing) {
    TempFolder folder;
    {
        OutputFile output;
        ASSERT_TRUE(output.open(folder.path("page.cal")).ok());
        ASSERT_TRUE(output.write("half", 4).ok());
    }
    OutputFile output;
    ASSERT_TRUE(output.open(folder.path("page.cal")).ok());
    output.discard();
    EXPECT_TRUE(namesIn(folder.path("")).empty());
}

TEST(OutputFile, SeveralFilesGoIntoPlaceTogetherOrNotAtAll) {
    TempFolder folder;
    writeWholeFile(folder.path("p1"), bytesOf("old page 1"));
    std::vector<OutputFile> pages(3);
    std::vector<OutputFile*> all;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pages[i].open(folder.path("p" + std::to_string(i + 1))).ok());
        ASSERT_TRUE(pages[i].write("new", 3).ok());
        all.push_back(&pages[i]);
    }
    // A folder appears where page 3 goes: pages 1 and 2 are taken back.
    std::filesystem::create_directory(folder.path("p3"));
    EXPECT_EQ(OutputFile::commitTogether(all, Existing::replace).error, EISDIR);
    EXPECT_EQ(readWholeFile(folder.path("p1")), bytesOf("old page 1"));
    EXPECT_FALSE(std::filesystem::exists(folder.path("p2")));

    std::filesystem::remove(folder.path("p3"));
    ASSERT_TRUE(OutputFile::commitTogether(all, Existing::replace).ok());
    for (const char* name : {"p1", "p2", "p3"})
        EXPECT_EQ(readWholeFile(folder.path(name)), bytesOf("new")) << name;
    EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"p1", "p2", "p3"}));

    // Without replacing, one existing name fails the whole.
    std::vector<OutputFile> again(2);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(again[i].open(folder.path(i ? "p2" : "q1")).ok());
    EXPECT_EQ(OutputFile::commitTogether({&again[0], &again[1]}, Existing::keep).error, EEXIST);
    EXPECT_FALSE(std::filesystem::exists(folder.path("q1")));
}

// A temporary whose writer no longer runs is removed; one of a running writer is not.
TEST(Temporaries, StaleOnesAreRemovedAndLiveOnesKept) {
    TempFolder folder;
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string stale = ".page.cal.calsfilter-" + std::to_string(ended) + "-a1b2c3";
    const std::string live = ".page.cal.calsfilter-" + std::to_string(::getpid()) + "-a1b2c3";
    for (const std::string& name : {stale, live, std::string("page.cal")})
        writeWholeFile(folder.path(name), bytesOf("x"));
    EXPECT_TRUE(cals::io::isTemporaryName(stale));
    EXPECT_FALSE(cals::io::isTemporaryName("page.cal"));
    // An earlier release's name is skipped by walks, but has no writer to ask: it is kept.
    const std::string older = ".page.cal.calstool-a1b2c3";
    EXPECT_TRUE(cals::io::isTemporaryName(older));
    writeWholeFile(folder.path(older), bytesOf("x"));
    EXPECT_EQ(cals::io::removeStaleTemporaries(folder.path("")), 1u);
    EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{live, older, "page.cal"}));
}

// What a program about to end on a signal does: every registered temporary is removed. In a
// child process, since the registry stays closed for good.
TEST(Temporaries, ClosingTheRegistryRemovesEveryTemporaryForGood) {
    TempFolder folder;
    const int status = inChild([&] {
        const int dir = ::open(folder.path("").c_str(), O_RDONLY | O_DIRECTORY);
        std::string name;
        const int file =
            cals::io::createNamedTemporary(dir, folder.path(""), "page.cal", 0600, name);
        if (file < 0 || !cals::io::isTemporaryName(name)) return 1;
        if (name.find(".page.cal.calsfilter-" + std::to_string(::getpid()) + "-") != 0) return 2;
        cals::io::removeEveryTemporaryAndClose();
        // A thread that would make another now waits for the end of the program.
        return ::faccessat(dir, name.c_str(), F_OK, 0) == 0 ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(namesIn(folder.path("")).empty());
}

}  // namespace
