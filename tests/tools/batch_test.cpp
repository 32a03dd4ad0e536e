// calstool convert --to FMT -o DIR: many files, one of them bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/tools/tool_test_support.h"
#include "tools/batch_command.h"

namespace {

// Without -j a batch converts a file on every core, each file coding its tiles on one thread;
// a batch of one file leaves the threads to its tiles.
TEST(BatchTest, JobsDefaultToTheCoresAndNeverExceedTheFiles) {
    // hardware_concurrency() may return 0 when the count is unknown; raising that to 1 keeps the
    // expected job counts below at one or more.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        unsigned jobsAsked;
        std::size_t files;
        unsigned jobs;
        int32_t codecThreads;
    };
    // A jobsAsked of 0 stands for no -j. Eight cores and 3 files give min(3, 8) = 3 jobs with one
    // codec thread each; a single core gives 1 job and codecThreads 0. In these rows codecThreads
    // is 1 just where more than one job runs, and an empty batch still gets one job.
    const Case cases[] = {
        {0, 2000, cores, cores > 1 ? 1 : 0},
        {0, 3, std::min(3u, cores), cores > 1 ? 1 : 0},
        {0, 1, 1, 0},
        {0, 0, 1, 0},
        {4, 2000, 4, 1},
        {4, 2, 2, 1},
        {1, 2000, 1, 0},
    };
    for (const Case& c : cases) {
        const BatchThreads threads = batchThreads(c.jobsAsked, c.files);
        EXPECT_EQ(threads.jobs, c.jobs) << "-j " << c.jobsAsked << ", " << c.files << " files";
        EXPECT_EQ(threads.codecThreads, c.codecThreads)
            << "-j " << c.jobsAsked << ", " << c.files << " files";
    }
}

TEST(BatchTest, GoesOnPastABadFileAndReportsIt) {
    ScratchFolder folder;
    const Pixels first = pixelsFromRows({"1010", "0110"});
    const Pixels second = pixelsFromRows({"111", "000", "101"});
    writePlainPbm(folder.file("first.pbm"), first);
    writePlainPbm(folder.file("second.pbm"), second);
    // The name ends in .pbm but the content is words, so the "unknown format" expected below has
    // to come from looking at the bytes.
    writeWholeFile(folder.file("bad.pbm"), "this is no image at all, just some words\n");
    // Nothing in the test makes the folder pngs, so the command has to create it before the next
    // conversion can read from it.
    ToolRun converted =
        runCalstool({"convert", "--to", "png", "-o", "pngs", "first.pbm"}, folder.path());
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    // third.tif descends from first.pbm by way of the PNG, which is why its output is compared
    // with first further down.
    ASSERT_EQ(runCalstool({"convert", "pngs/first.png", "third.tif"}, folder.path()).exitStatus, 0);

    // The bad file stands second, so the two good ones behind it show that the batch goes on after
    // a failure.
    ToolRun run = runCalstool({"convert", "--to", "tiff", "-o", "out", "-j", "2", "first.pbm",
                               "bad.pbm", "second.pbm", "third.tif"},
                              folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("converted 3 of 4 files"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 failed"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("bad.pbm: unknown format"), std::string::npos) << run.err;
    // The bar redraws itself with a carriage return, so a single one in the captured text would
    // mean that it was drawn.
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress bar when not on a terminal";
    EXPECT_EQ(readPixels(folder.file("out/first.tif")), first);
    EXPECT_EQ(readPixels(folder.file("out/second.tif")), second);
    EXPECT_EQ(readPixels(folder.file("out/third.tif")), first);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out/bad.tif")));
}

TEST(BatchTest, AllGoodFilesExitZeroAndCollidingNamesFail) {
    ScratchFolder folder;
    writePlainPbm(folder.file("page.pbm"), pixelsFromRows({"01"}));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.png"}, folder.path()).exitStatus, 0);
    ToolRun good =
        runCalstool({"convert", "--to", "tiff", "-o", "good", "page.pbm"}, folder.path());
    EXPECT_EQ(good.exitStatus, 0) << good.err;
    EXPECT_NE(good.out.find("converted 1 of 1 files"), std::string::npos) << good.out;

    // page.pbm and page.png would both become page.tif.
    ToolRun clash = runCalstool({"convert", "--to", "tiff", "-o", "clash", "page.pbm", "page.png"},
                                folder.path());
    EXPECT_EQ(clash.exitStatus, 1);
    EXPECT_NE(clash.err.find("page.png: not converted"), std::string::npos) << clash.err;
}

// script(1) gives calstool a terminal; its standard error then carries the bar.
TEST(BatchTest, DrawsAProgressBarOnATerminal) {
    if (!programAvailable("script")) GTEST_SKIP() << "script(1) is not installed";
    ScratchFolder folder;
    writePlainPbm(folder.file("first.pbm"), pixelsFromRows({"1"}));
    writePlainPbm(folder.file("second.pbm"), pixelsFromRows({"0"}));
    const std::string command =
        "'" + calstoolPath() + "' convert --to png -o out first.pbm second.pbm";
    // With -e script hands on the exit status of calstool, so the 0 wanted here covers the
    // conversion too. The typescript goes to /dev/null, and what the terminal showed lands in
    // terminal.log.
    ASSERT_EQ(runShell("cd '" + folder.path() + "' && script -qec \"" + command +
                       "\" /dev/null >terminal.log 2>&1 </dev/null"),
              0);
    std::string terminal = readWholeFile(folder.file("terminal.log"));
    // A terminal usually turns each newline into \r\n, so a bare \r would prove nothing; the
    // bracket after it marks the bar.
    EXPECT_NE(terminal.find("\r["), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("] 2/2 files"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("converted 2 of 2 files"), std::string::npos) << terminal;
}

}  // namespace
