// What an output keeps and whom it may harm: a replaced file keeps its mode, a file the user
// may not write is not replaced, a link stays a link, and someone who swaps the unfinished
// file for a link never gets calstool to write through it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/link_swapper.h"
#include "tests/support/shell_words.h"
#include "tests/tools/tool_test_support.h"

namespace {

using test_support::shellQuoted;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class OutputRightsTest : public ::testing::Test {
  protected:
    void SetUp() override { writeCorpusCrop("bzip2-1.tif", 300, 208, 400, 300, page()); }
    std::string page() const { return folder.file("page.pbm"); }

    ScratchFolder folder;
};

TEST_F(OutputRightsTest, AReplacedOutputKeepsItsModeInEveryFormat) {
    for (const char* name : {"p.pdf", "p.png", "p.tif", "p.cal", "p.ct2", "p.pbm"}) {
        const std::string out = folder.file(name);
        writeWholeFile(out, "k\n");
        ASSERT_EQ(chmod(out.c_str(), 0600), 0);
        ToolRun run = runCalstool({"convert", "-q", "page.pbm", name}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
        EXPECT_NE(readWholeFile(out), "k\n") << name;
        EXPECT_EQ(modeOf(out), 0600u) << name;
    }
}

// As cp refuses: the caller (nobody here) may write the folder but not the file.
TEST_F(OutputRightsTest, AFileTheCallerMayNotWriteIsNotReplaced) {
    if (geteuid() != 0 || !programAvailable("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(page().c_str(), 0644), 0);
    writeWholeFile(folder.file("owned.png"), "root's\n");
    ASSERT_EQ(chmod(folder.file("owned.png").c_str(), 0644), 0);
    ToolRun run = runInBash("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                shellQuoted(calstoolPath()) + " convert page.pbm owned.png",
                            folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("owned.png: cannot replace the file: Permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(readWholeFile(folder.file("owned.png")) == "root's\n") << "owned.png was replaced";
    EXPECT_EQ(temporaryFilesBelow(folder.path()), std::vector<std::string>{});
}

TEST_F(OutputRightsTest, AnOutputThatIsALinkStaysALinkAndItsFileIsReplaced) {
    std::filesystem::create_directory(folder.file("store"));
    writeWholeFile(folder.file("store/sheet.png"), "old\n");
    ASSERT_EQ(chmod(folder.file("store/sheet.png").c_str(), 0640), 0);
    ASSERT_EQ(symlink("store/sheet.png", folder.file("sheet.png").c_str()), 0);
    ToolRun run = runCalstool({"convert", "page.pbm", "sheet.png"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("sheet.png")));
    EXPECT_EQ(countDifferences(readPixels(folder.file("store/sheet.png")), readPixels(page())), 0);
    EXPECT_EQ(modeOf(folder.file("store/sheet.png")), 0640u);
}

TEST_F(OutputRightsTest, AnUnfinishedOutputSwappedForALinkNeverWritesThroughIt) {
    ScratchFolder elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeWholeFile(victim, "precious\n");
    std::filesystem::create_directory(folder.file("race"));
    {
        // Any hidden name that appears there: the writer's unfinished file, whatever its name.
        test_support::LinkSwapper swapper(folder.file("race"), victim, [](const std::string& name) {
            return name[0] == '.' && name != ".bait";
        });
        for (int round = 0; round < 30; ++round)
            runCalstool({"convert", "-q", "page.pbm", "race/page.png"}, folder.path());
    }
    EXPECT_TRUE(readWholeFile(victim) == "precious\n") << "the victim was written through a link";
}

// A size limit with SIGXFSZ left to its default (it would end the program, leaving its
// temporary file): the write fails, the old file stays and nothing is left beside it.
TEST_F(OutputRightsTest, AFileSizeLimitLeavesTheOldFileAndNoTemporary) {
    writeWholeFile(folder.file("keep.png"), "kept\n");
    ToolRun run = runInBash("ulimit -f 1; calstool convert page.pbm keep.png", folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(folder.file("keep.png")), "kept\n");
    EXPECT_EQ(temporaryFilesBelow(folder.path()), std::vector<std::string>{});
}

// Temporaries that ended runs left behind (SIGKILL, a crash) are removed by the next batch
// into their folder; one of a running process stays.
TEST_F(OutputRightsTest, ABatchRemovesTheStaleTemporariesOfItsOutputFolders) {
    std::filesystem::create_directory(folder.file("in"));
    std::filesystem::copy_file(page(), folder.file("in/page.pbm"));
    std::filesystem::create_directories(folder.file("out/in"));
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string stale = "out/in/.page.png.calsfilter-" + std::to_string(ended) + "-Ab12Cd";
    const std::string live = "out/in/.page.png.calsfilter-" + std::to_string(getpid()) + "-Ab12Cd";
    writeWholeFile(folder.file(stale), std::string(4096, 'x'));
    writeWholeFile(folder.file(live), "x");
    ToolRun run = runCalstool({"convert", "--to", "png", "-o", "out", "-r", "in"}, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file(stale)));
    EXPECT_TRUE(std::filesystem::exists(folder.file(live)));
    EXPECT_TRUE(std::filesystem::exists(folder.file("out/in/page.png")));
}

}  // namespace
