// An output appears whole or not at all: a conversion that fails, is refused or is interrupted
// leaves the file that stood at OUT as it was, in every output format, and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

const std::vector<std::string> outputsOfEveryFormat = {
    "keep.cal", "keep.ct2", "keep.g4", "keep.pbm", "keep.png", "keep.tif", "keep.pdf"};
const std::string kept = "a file the user already had\n";

class WholeOutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
        writeWholeFile(folder.file("damaged.pbm"), "P1\n4 4\n0 1 1 0\n1 0");
        for (const std::string& name : outputsOfEveryFormat)
            writeWholeFile(folder.file(name), kept);
    }

    void expectKeptAndNoTemporaries() {
        for (const std::string& name : outputsOfEveryFormat)
            EXPECT_EQ(readWholeFile(folder.file(name)), kept) << name;
        EXPECT_EQ(temporaryFilesBelow(folder.path()), std::vector<std::string>{});
    }

    ScratchFolder folder;
};

TEST_F(WholeOutputsTest, AFailedReadLeavesTheFileAtOut) {
    for (const std::string& name : outputsOfEveryFormat) {
        ToolRun run = runCalstool({"convert", "damaged.pbm", name}, folder.path());
        EXPECT_EQ(run.exitStatus, 1) << name;
        EXPECT_NE(run.err.find("damaged.pbm: "), std::string::npos) << run.err;
    }
    expectKeptAndNoTemporaries();
}

// A full disk, made portable with a file size limit of 1 KiB (SIGXFSZ ignored, so that the
// write fails with EFBIG as on a full disk it fails with ENOSPC): every format fails, says why,
// and leaves the old file.
TEST_F(WholeOutputsTest, AWriteFailureNamesItsCauseAndLeavesTheFileAtOut) {
    for (const std::string& name : outputsOfEveryFormat) {
        ToolRun run = runInBash("trap '' XFSZ; ulimit -f 1; calstool convert page.pbm " + name,
                                folder.path());
        EXPECT_EQ(run.exitStatus, 1) << name;
        EXPECT_NE(run.err.find(name + ": cannot write the file: File too large"), std::string::npos)
            << run.err;
    }
    expectKeptAndNoTemporaries();
}

// A real full disk where the test may mount a small tmpfs (as root on most machines); skipped
// where it may not, the file size limit above standing in for it.
TEST_F(WholeOutputsTest, AFullDiskSaysNoSpaceAndLeavesTheFileAtOut) {
    const std::string disk = folder.file("disk");
    std::filesystem::create_directory(disk);
    if (runShell("mount -t tmpfs -o size=64k tmpfs '" + disk + "' 2>/dev/null") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    struct Unmount {
        std::string disk;
        ~Unmount() { runShell("umount '" + disk + "'"); }
    } unmount{disk};
    for (const std::string& name : outputsOfEveryFormat) writeWholeFile(disk + "/" + name, kept);
    runShell("head -c 1000000 /dev/zero > '" + disk + "/filler' 2>/dev/null");
    for (const std::string& name : outputsOfEveryFormat) {
        ToolRun run = runCalstool({"convert", "page.pbm", "disk/" + name}, folder.path());
        EXPECT_EQ(run.exitStatus, 1) << name;
        EXPECT_NE(run.err.find("disk/" + name + ": cannot write the file: No space left on device"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readWholeFile(disk + "/" + name), kept) << name;
    }
    EXPECT_EQ(temporaryFilesBelow(disk), std::vector<std::string>{});
}

// Where no file stood at OUT, a failed write leaves none there, alone and in a batch.
TEST_F(WholeOutputsTest, AWriteFailureLeavesNoFileWhereThereWasNone) {
    const std::vector<std::string> formats = {"cals1", "cals2", "g4tile", "pbm",
                                              "png",   "tiff",  "pdf"};
    for (const std::string& format : formats) {
        const std::string limit = "trap '' XFSZ; ulimit -f 1; ";
        ToolRun alone = runInBash(
            limit + "calstool convert --to " + format + " page.pbm new." + format, folder.path());
        EXPECT_EQ(alone.exitStatus, 1) << format;
        EXPECT_NE(alone.err.find("cannot write the file: File too large"), std::string::npos)
            << alone.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("new." + format))) << format;
        const std::string batch = "batch-" + format;
        ToolRun many =
            runInBash(limit + "calstool convert --to " + format + " -o " + batch + " page.pbm",
                      folder.path());
        EXPECT_EQ(many.exitStatus, 1) << format;
        EXPECT_NE(many.err.find("cannot write the file: File too large"), std::string::npos)
            << many.err;
        ASSERT_TRUE(std::filesystem::is_directory(folder.file(batch))) << format;
        EXPECT_TRUE(std::filesystem::is_empty(folder.file(batch))) << format;
    }
    expectKeptAndNoTemporaries();
}

TEST_F(WholeOutputsTest, ARefusedConversionLeavesTheFileAtOut) {
    ToolRun run =
        runCalstool({"convert", "--orientation", "6", "page.pbm", "keep.cal"}, folder.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot be recorded in a CALS header"), std::string::npos) << run.err;
    expectKeptAndNoTemporaries();
}

// The input is a FIFO that nobody writes: calstool waits for it with its unfinished output
// already made, and the test interrupts it there.
TEST_F(WholeOutputsTest, AnInterruptedConversionLeavesTheFileAtOutAndNoTemporary) {
    ASSERT_EQ(mkfifo(folder.file("waiting.pbm").c_str(), 0600), 0);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        BackgroundRun run({"convert", "waiting.pbm", "keep.png"}, folder.path());
        ASSERT_TRUE(waitFor([&] { return !run.unfinishedOutputs().empty(); }, 20));
        int status = run.interrupt(signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        expectKeptAndNoTemporaries();
    }
}

TEST_F(WholeOutputsTest, ASuccessReplacesTheFileAtOutWhole) {
    for (const std::string& name : outputsOfEveryFormat) {
        ToolRun run = runCalstool({"convert", "page.pbm", name}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        if (name == "keep.pdf") {  // a format that calstool writes and does not read
            EXPECT_EQ(readWholeFile(folder.file(name)).rfind("%PDF-", 0), 0u);
            continue;
        }
        EXPECT_EQ(
            countDifferences(readPixels(folder.file(name)), readPixels(folder.file("page.pbm"))), 0)
            << name;
    }
    EXPECT_EQ(temporaryFilesBelow(folder.path()), std::vector<std::string>{});
    // The new file has the mode of any new file, as the umask says, not the temporary's 0600.
    ASSERT_EQ(
        runInBash("umask 027 && calstool convert -q page.pbm masked.png", folder.path()).exitStatus,
        0);
    struct stat status {};
    ASSERT_EQ(stat(folder.file("masked.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

}  // namespace
