// An archive-sized batch: a folder tree of 2,000 files with -r, a few damaged ones among them,
// interrupted once and resumed with --no-clobber, ends with every good output whole, each
// damaged input listed, and nothing truncated left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

constexpr int boxes = 20;
constexpr int filesPerBox = 100;

// box03/0007.pbm: the same names stand in every box, so the tree keeps them apart.
std::string inputName(int box, int file) {
    char name[32];
    std::snprintf(name, sizeof name, "box%02d/%04d.pbm", box, file);
    return name;
}

// A 6 x 2 page whose pixels spell the file's number.
Pixels pageOf(int number) {
    std::vector<std::string> rows(2, std::string(6, '0'));
    for (int bit = 0; bit < 12; ++bit)
        if ((number >> bit) & 1) rows[bit / 6][bit % 6] = '1';
    return pixelsFromRows(rows);
}

std::string outputOf(const std::string& input) {
    return "out/archive/" + std::filesystem::path(input).replace_extension(".png").string();
}

class ArchiveBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int box = 0; box < boxes; ++box) {
            std::filesystem::create_directories(folder.file("archive/" + inputName(box, 0))
                                                    .substr(0, folder.file("archive").size() + 6));
            for (int file = 0; file < filesPerBox; ++file) {
                const std::string name = inputName(box, file);
                if (damaged.count(name) != 0) {
                    writeWholeFile(folder.file("archive/" + name), "P1\n4 4\n0 1 1");
                } else {
                    writePlainPbm(folder.file("archive/" + name), pageOf(box * filesPerBox + file));
                }
            }
        }
    }

    // Every output is whole and shows its own page; the damaged inputs have none.
    std::size_t checkOutputs() {
        std::size_t found = 0;
        for (int box = 0; box < boxes; ++box) {
            for (int file = 0; file < filesPerBox; ++file) {
                const std::string output = folder.file(outputOf(inputName(box, file)));
                if (!std::filesystem::exists(output)) continue;
                ++found;
                EXPECT_EQ(readPixels(output), pageOf(box * filesPerBox + file)) << output;
            }
        }
        for (const std::string& name : damaged)
            EXPECT_FALSE(std::filesystem::exists(folder.file(outputOf(name)))) << name;
        EXPECT_EQ(temporaryFilesBelow(folder.path()), std::vector<std::string>{});
        return found;
    }

    ScratchFolder folder;
    const std::set<std::string> damaged = {inputName(3, 7), inputName(11, 42), inputName(17, 99)};
};

TEST_F(ArchiveBatchTest, InterruptedThenResumedWithNoClobber) {
    // box10/0050.pbm is a FIFO that nobody writes, named in the list of every file (a walk
    // would skip it): one file at a time, the batch stops there with that output's unfinished
    // file made, and is interrupted at that point.
    const std::string waiting = inputName(10, 50);
    std::filesystem::remove(folder.file("archive/" + waiting));
    ASSERT_EQ(mkfifo(folder.file("archive/" + waiting).c_str(), 0600), 0);
    std::string list;
    for (int box = 0; box < boxes; ++box)
        for (int file = 0; file < filesPerBox; ++file)
            list += "archive/" + inputName(box, file) + "\n";
    writeWholeFile(folder.file("every-file.txt"), list);
    {
        BackgroundRun run(
            {"convert", "--to", "png", "-o", "out", "--files-from", "every-file.txt", "-j", "1"},
            folder.path());
        const std::filesystem::path output = folder.file(outputOf(waiting));
        // One file at a time: once the output before it is in place, the unfinished one in
        // its folder is the FIFO's.
        const std::string before = folder.file(outputOf(inputName(10, 49)));
        const std::string stuck = output.parent_path().string() + "/#";
        ASSERT_TRUE(waitFor(
            [&] {
                if (!std::filesystem::exists(before)) return false;
                for (const std::string& unfinished : run.unfinishedOutputs())
                    if (unfinished.rfind(stuck, 0) == 0) return true;
                return false;
            },
            60));
        int status = run.interrupt(SIGINT);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    // Everything before the FIFO in the sorted walk, but the one damaged file there.
    const std::size_t firstRun = checkOutputs();
    EXPECT_EQ(firstRun, 10u * filesPerBox + 50 - 1);

    std::filesystem::remove(folder.file("archive/" + waiting));
    writePlainPbm(folder.file("archive/" + waiting), pageOf(10 * filesPerBox + 50));
    ToolRun resumed = runCalstool({"convert", "--to", "png", "-o", "out", "-r", "--no-clobber",
                                   "--report", "report.json", "archive"},
                                  folder.path());
    EXPECT_EQ(resumed.exitStatus, 1);
    const std::size_t total = boxes * filesPerBox;
    EXPECT_EQ(checkOutputs(), total - damaged.size());
    const std::size_t converted = total - damaged.size() - firstRun;
    EXPECT_NE(resumed.out.find("converted " + std::to_string(converted) +
                               " of 2000 files to png in "
                               "out; " +
                               std::to_string(firstRun) + " left as they were; 3 failed:\n"),
              std::string::npos)
        << resumed.out.substr(0, 400);
    for (const std::string& name : damaged) {
        EXPECT_NE(resumed.out.find("\n  archive/" + name + ": "), std::string::npos) << name << "\n"
                                                                                     << resumed.out;
    }
    std::string report = readWholeFile(folder.file("report.json"));
    EXPECT_EQ(report.rfind("{\"converted\": " + std::to_string(converted) +
                               ", \"failed\": 3, \"skipped\": " + std::to_string(firstRun),
                           0),
              0u)
        << report.substr(0, 200);
    if (programAvailable("python3")) {
        EXPECT_EQ(runShell("python3 -c 'import json,sys; assert len(json.load(open(sys.argv[1]))"
                           "[\"files\"]) == 2000' " +
                           folder.file("report.json")),
                  0);
    }
}

TEST_F(ArchiveBatchTest, FilesFromAListKeepTheirTreeAndAllGoodFilesExitZero) {
    std::string list;
    for (int box = 0; box < 2; ++box)
        for (int file = 0; file < 3; ++file) list += "archive/" + inputName(box, file) + "\r\n";
    writeWholeFile(folder.file("list.txt"), list + "\n");
    ToolRun run =
        runInBash("calstool convert --to png -o out --files-from - < list.txt", folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("converted 6 of 6 files"), std::string::npos) << run.out;
    EXPECT_EQ(checkOutputs(), 6u);
    // With -r a folder in the list stands for the files below it.
    writeWholeFile(folder.file("folders.txt"), "archive/box05\n");
    ToolRun walked =
        runCalstool({"convert", "--to", "png", "-o", "out", "-r", "--files-from", "folders.txt"},
                    folder.path());
    EXPECT_EQ(walked.exitStatus, 0) << walked.err;
    EXPECT_EQ(checkOutputs(), 6u + filesPerBox);
}

}  // namespace
