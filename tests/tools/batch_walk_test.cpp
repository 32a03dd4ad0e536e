// What a batch reads and where it writes: a walk reports what it does not read (a FIFO, a link
// back into itself) instead of waiting or looping, follows links to other folders, never
// writes outside -o DIR, and --report is refused before anything runs when it cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/shell_words.h"
#include "tests/tools/tool_test_support.h"

namespace {

using test_support::shellQuoted;

class BatchWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.file("tree/a"));
        writeCorpusCrop("bzip2-1.tif", 300, 208, 64, 48, folder.file("tree/a/one.pbm"));
        std::filesystem::copy_file(folder.file("tree/a/one.pbm"), folder.file("tree/two.pbm"));
    }
    // calstool, ended after 30 s so that a wait for ever fails the test (status 124).
    ToolRun run(const std::string& arguments) {
        return runInBash("timeout 30 " + shellQuoted(calstoolPath()) + " " + arguments,
                         folder.path());
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(folder.file(name));
    }

    ScratchFolder folder;
};

TEST_F(BatchWalkTest, AFifoInATreeIsReportedAndSkippedUnlessNamed) {
    ASSERT_EQ(mkfifo(folder.file("tree/a/pipe.pbm").c_str(), 0600), 0);
    ToolRun converted = run("convert --to png -o out -r tree");
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_NE(converted.err.find("tree/a/pipe.pbm: skipped: a FIFO found below a folder is read "
                                 "only when it is named"),
              std::string::npos)
        << converted.err;
    EXPECT_TRUE(exists("out/tree/a/one.png") && exists("out/tree/two.png"));
    EXPECT_FALSE(exists("out/tree/a/pipe.png"));

    ToolRun checked = run("check -r tree");
    EXPECT_NE(checked.exitStatus, 124) << "waited for the FIFO";
    EXPECT_NE(checked.err.find("tree/a/pipe.pbm: skipped"), std::string::npos) << checked.err;
    EXPECT_NE(checked.out.find("checked 2 files"), std::string::npos) << checked.out;

    // Named, a FIFO is read: here from a writer that the shell starts.
    ToolRun named = runInBash(
        "(cat tree/two.pbm > tree/a/pipe.pbm &); "
        "timeout 30 " +
            shellQuoted(calstoolPath()) + " convert tree/a/pipe.pbm piped.png",
        folder.path());
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_TRUE(exists("piped.png"));
}

TEST_F(BatchWalkTest, LinksToFoldersAreFollowedOnceAndALoopIsReported) {
    std::filesystem::create_directories(folder.file("other"));
    std::filesystem::copy_file(folder.file("tree/two.pbm"), folder.file("other/three.pbm"));
    ASSERT_EQ(symlink("../other", folder.file("tree/linked").c_str()), 0);
    ASSERT_EQ(symlink("..", folder.file("tree/a/up").c_str()), 0);
    ToolRun converted = run("convert --to png -o out -r tree");
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_NE(converted.out.find("converted 3 of 4 files"), std::string::npos) << converted.out;
    EXPECT_TRUE(exists("out/tree/linked/three.png"));
    EXPECT_NE(converted.err.find("tree/a/up: skipped: a link to a folder that the walk takes "
                                 "already"),
              std::string::npos)
        << converted.err;
}

TEST_F(BatchWalkTest, NothingIsWrittenOutsideTheOutputFolderThroughALinkInIt) {
    ScratchFolder outside;
    std::filesystem::create_directories(folder.file("out"));
    ASSERT_EQ(symlink(outside.path().c_str(), folder.file("out/tree").c_str()), 0);
    ToolRun converted = run("convert --to png -o out -r tree");
    EXPECT_EQ(converted.exitStatus, 1);
    EXPECT_NE(converted.out.find("not written: a link leads it outside out"), std::string::npos)
        << converted.out;
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    // An output file that is a link out of the folder is refused as well.
    std::filesystem::remove(folder.file("out/tree"));
    std::filesystem::create_directories(folder.file("out/tree"));
    writeWholeFile(outside.file("victim.png"), "precious\n");
    ASSERT_EQ(symlink(outside.file("victim.png").c_str(), folder.file("out/tree/two.png").c_str()),
              0);
    EXPECT_EQ(run("convert --to png -o out -r tree").exitStatus, 1);
    EXPECT_EQ(readWholeFile(outside.file("victim.png")), "precious\n");
    EXPECT_TRUE(exists("out/tree/a/one.png"));
}

TEST_F(BatchWalkTest, AReportThatCannotBeHadIsRefusedBeforeTheBatchRuns) {
    const std::string input = readWholeFile(folder.file("tree/two.pbm"));
    struct Case {
        std::string report;
        std::string says;
    };
    for (const Case& c : {Case{"tree/two.pbm", "--report names an input of the batch"},
                          Case{"out/tree/two.png", "--report names an output of the batch"},
                          Case{"no/such/folder.json", "--report cannot be written"}}) {
        SCOPED_TRACE(c.report);
        ToolRun refused = run("convert --to png -o out -r --report " + c.report + " tree");
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_NE(refused.err.find(c.report + ": " + c.says), std::string::npos) << refused.err;
        EXPECT_FALSE(exists("out/tree/a/one.png"));
    }
    EXPECT_EQ(readWholeFile(folder.file("tree/two.pbm")), input);
    ToolRun reported = run("convert --to png -o out -r --report report.json tree");
    EXPECT_EQ(reported.exitStatus, 0) << reported.err;
    EXPECT_EQ(readWholeFile(folder.file("report.json")).rfind("{\"converted\": 2", 0), 0u);
}

}  // namespace
