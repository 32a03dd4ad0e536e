// calstool check, repair and convert --salvage, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

// A Type 1 page, a Type 2 sheet and a tile file of one corpus crop in the folder.
void makeFiles(const ScratchFolder& folder) {
    // The four numbers are the left edge, the top edge, the width and the height of the crop, so
    // the page is 1200 x 900 pixels, the size that the JSON test below expects.
    writeCorpusCrop("refcard-1.tif", 100, 200, 1200, 900, folder.file("page.pbm"));
    // Each name's extension picks the output format. ASSERT_EQ works only in a function that
    // returns void, which is why this helper returns nothing.
    for (const char* name : {"page.cal", "page.ct2", "page.g4"}) {
        ASSERT_EQ(runCalstool({"convert", "page.pbm", name}, folder.path()).exitStatus, 0);
    }
}

// Changes a copy of the file and returns it. The first 1408 bytes are 11 header records of 128
// bytes each (11 * 128 = 1408), and the values in them are raised along with the keywords. The
// rest of the 2048-byte header and the coded data stay as they were. The file must hold at least
// 1408 bytes, or the iterator range runs past its end.
std::string withUpperCaseKeywords(std::string file) {
    std::transform(file.begin(), file.begin() + 1408, file.begin(), [](char c) {
        // std::toupper takes an int that must be EOF or fit an unsigned char, so a byte of 0x80 or
        // more, negative where char is signed, has to be cast first.
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return file;
}

TEST(CheckCommand, SaysOkForStandardFilesAndWhereOthersGoWrong) {
    ScratchFolder folder;
    makeFiles(folder);
    // The same page with a header that is wrong only in its letter case: its coded data is that of
    // page.cal.
    writeWholeFile(folder.file("upper.cal"),
                   withUpperCaseKeywords(readWholeFile(folder.file("page.cal"))));
    ToolRun good = runCalstool({"check", "page.cal", "page.ct2", "page.g4"}, folder.path());
    EXPECT_EQ(good.exitStatus, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("page.cal: ok (0 errors, 0 warnings, 0 notes)"), std::string::npos);
    EXPECT_NE(good.out.find("page.ct2: ok"), std::string::npos);
    EXPECT_NE(good.out.find("page.g4: ok"), std::string::npos);

    // One bad file makes the exit status 1, but the run goes on: page.cal, named after upper.cal,
    // still gets its own line.
    ToolRun mixed = runCalstool({"check", "upper.cal", "page.cal"}, folder.path());
    EXPECT_EQ(mixed.exitStatus, 1);
    // Offsets count from 0 and records from 1, so the very first keyword of the file is at byte 0
    // in record 1.
    EXPECT_NE(mixed.out.find("upper.cal: error at byte 0: record 1: the keyword \"SRCDOCID\""),
              std::string::npos)
        << mixed.out;
    EXPECT_NE(mixed.out.find("upper.cal: errors (1 errors, 11 warnings"), std::string::npos);
    EXPECT_NE(mixed.out.find("page.cal: ok"), std::string::npos);
}

TEST(CheckCommand, JsonIsOneValidObjectPerFile) {
    ScratchFolder folder;
    makeFiles(folder);
    // Two characters that JSON cannot take as they are: the byte 0xff, which is never valid in
    // UTF-8, and a double quote.
    const std::string oddName = "odd\xff\"name.cal";
    writeWholeFile(folder.file(oddName),
                   withUpperCaseKeywords(readWholeFile(folder.file("page.cal"))));
    // One file of each outcome: a sound one, one with findings and one that cannot be opened.
    ToolRun run =
        runCalstool({"check", "--json", "page.ct2", oddName, "missing.cal"}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    // The whole line is compared, its newline included, so a field added, renamed or moved in the
    // output must be changed here too.
    EXPECT_NE(run.out.find("{\"file\": \"page.ct2\", \"format\": 130, \"width\": 1200, \"height\": "
                           "900, \"result\": \"ok\", \"findings\": []}\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("{\"file\": \"odd\\udcff\\\"name.cal\", \"format\": 50"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("{\"severity\": \"error\", \"offset\": 0, \"message\": "),
              std::string::npos);
    // A file that cannot be read gets an object too, with "error" in place of a result and
    // findings.
    EXPECT_NE(run.out.find("{\"file\": \"missing.cal\", \"error\": "), std::string::npos);
    // Three files give three newlines. A total printed to standard output would make a fourth and
    // break a reader that takes each line as JSON.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
}

// An archive: folders walked with -r, a list on standard input, --quiet naming only the files
// with something wrong, a total, and the results in the order of the files whatever the
// number of threads.
TEST(CheckCommand, WalksFoldersAndListsAndTotalsThem) {
    ScratchFolder folder;
    makeFiles(folder);
    const std::string page = readWholeFile(folder.file("page.cal"));
    const std::string sheet = readWholeFile(folder.file("page.ct2"));
    ASSERT_EQ(runShell("mkdir -p '" + folder.file("archive/box1/deep") + "' '" +
                       folder.file("archive/box2/deep") + "'"),
              0);
    // Spreads 12 pairs over both boxes, a third of them one folder deeper: i = 0 gives
    // archive/box1/deep/f10, i = 1 archive/box2/f11 and i = 3 archive/box2/deep/f13. Starting at
    // 10 keeps two digits in every name, so that order by name is also order by number.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "archive/box" + std::to_string(1 + i % 2) + "/" +
                                 (i % 3 == 0 ? "deep/" : "") + "f" + std::to_string(10 + i);
        writeWholeFile(folder.file(name + ".cal"), page);
        writeWholeFile(folder.file(name + ".ct2"), sheet);
    }
    // The two files that are not ok bring the archive to 26: this one counts as an error, the one
    // with bytes after its end only as a warning.
    writeWholeFile(folder.file("archive/box2/upper.cal"), withUpperCaseKeywords(page));
    writeWholeFile(folder.file("archive/box1/deep/trailing.ct2"), sheet + "junk");

    ToolRun all = runCalstool({"check", "-r", "-j", "4", "archive"}, folder.path());
    EXPECT_EQ(all.exitStatus, 1) << all.err;
    EXPECT_NE(all.out.find("checked 26 files: 24 ok, 1 with warnings, 1 with errors\n"),
              std::string::npos)
        << all.out;
    // The outputs of one thread and of four are compared whole, so a line printed as soon as its
    // thread finishes would show up here as a difference.
    ToolRun one = runCalstool({"check", "-r", "-j", "1", "archive"}, folder.path());
    EXPECT_EQ(one.out, all.out);
    EXPECT_LT(all.out.find("archive/box1/deep/f10.cal: ok"),
              all.out.find("archive/box2/upper.cal: errors"));

    // The 26 files of the archive and page.g4 make 27, 25 of them ok. The search for ": ok" does
    // not trip over the total, which reads ": 25 ok".
    ToolRun quiet = runCalstool({"check", "-q", "-r", "archive", "page.g4"}, folder.path());
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.out.find(": ok"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("archive/box1/deep/trailing.ct2: warnings"), std::string::npos);
    EXPECT_NE(quiet.out.find("archive/box2/upper.cal: error at byte 0"), std::string::npos);
    EXPECT_NE(quiet.out.find("checked 27 files: 25 ok"), std::string::npos) << quiet.out;

    // The doubled backslashes leave the escapes to printf. The list has one line that ends in a
    // carriage return, which must not become part of the name, and one folder, which -r walks like
    // a folder on the command line.
    ToolRun listed = runInBash(
        "printf 'page.cal\\nmissing.cal\\r\\narchive/box2\\n' | calstool check --json "
        "--files-from - -r page.ct2",
        folder.path());
    EXPECT_EQ(listed.exitStatus, 1);
    // Three files are named singly: page.ct2, page.cal and missing.cal. The folder box2 adds 13:
    // the six odd values of i with two files each, and upper.cal.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3 + 13) << listed.out;
    // rfind with position 0 matches only at the start of the output: the file on the command line
    // comes before those of the list.
    EXPECT_EQ(listed.out.rfind("{\"file\": \"page.ct2\"", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("{\"file\": \"missing.cal\", \"error\": "), std::string::npos);
    // With --json the total goes to standard error, which leaves only objects on standard output.
    // Of the 16 files, upper.cal and missing.cal count as errors.
    EXPECT_NE(listed.err.find("checked 16 files: 14 ok, 0 with warnings, 2 with errors"),
              std::string::npos)
        << listed.err;

    ToolRun clean = runCalstool({"check", "-q", "page.cal", "page.ct2"}, folder.path());
    EXPECT_EQ(clean.exitStatus, 0);
    // With nothing wrong, --quiet leaves the total as the whole output.
    EXPECT_EQ(clean.out, "checked 2 files: 2 ok, 0 with warnings, 0 with errors\n");
    // A list that cannot be opened is a failure to read (1), not a wrong command line (2).
    EXPECT_EQ(runCalstool({"check", "--files-from", "nolist.txt"}, folder.path()).exitStatus, 1);
}

TEST(CheckAndRepairCommands, RefuseCommandLinesThatCannotBeUsed) {
    ScratchFolder folder;
    // None of the files named here exists. A missing file would give exit status 1, so the 2 shows
    // that the command line is refused before a file is opened.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"check"},
             {"check", "--frobnicate", "x.cal"},
             {"repair", "in.cal"},
             {"repair", "--dpi", "0", "in.cal", "out.cal"},
             {"repair", "--orientation", "6", "in.cal", "out.cal"}}) {
        EXPECT_EQ(runCalstool(arguments, folder.path()).exitStatus, 2) << arguments.back();
    }
    EXPECT_EQ(runCalstool({"help", "check"}, folder.path()).exitStatus, 0);
    EXPECT_EQ(runCalstool({"repair", "--help"}, folder.path()).exitStatus, 0);
}

TEST(RepairCommand, MendsTheHeaderAndKeepsThePixels) {
    ScratchFolder folder;
    makeFiles(folder);
    writeWholeFile(folder.file("upper.cal"),
                   withUpperCaseKeywords(readWholeFile(folder.file("page.cal"))));
    ToolRun run = runCalstool({"repair", "upper.cal", "mended.cal"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Byte for byte the file from before the damage, so the repair restores the header and copies
    // the coded data unchanged.
    EXPECT_EQ(readWholeFile(folder.file("mended.cal")), readWholeFile(folder.file("page.cal")));
    EXPECT_EQ(runCalstool({"check", "mended.cal"}, folder.path()).exitStatus, 0);
}

// --orientation records the orientation given over the one the header states, in Type 1 and
// Type 2 files alike, and leaves the pixels as they are stored.
TEST(RepairCommand, RecordsTheOrientationGivenOverTheHeaders) {
    ScratchFolder folder;
    makeFiles(folder);
    for (const char* name : {"page.cal", "page.ct2"}) {
        const std::string turned = std::string("turned-") + name;
        // The input states 4, which is none of the views tried below, so a view found in the
        // mended file can only come from the option.
        ASSERT_EQ(
            runCalstool({"convert", "--orientation", "4", name, turned}, folder.path()).exitStatus,
            0);
        for (const char* view : {"0", "3", "8"}) {
            SCOPED_TRACE(std::string(name) + " as " + view);
            const std::string mended = std::string("mended-") + view + "-" + name;
            ToolRun run =
                runCalstool({"repair", "--orientation", view, turned, mended}, folder.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const Pixels pixels = readPixels(folder.file(mended));
            EXPECT_EQ(pixels.viewPerspective, std::stoi(view));
            // Three different views are compared with one and the same page, so this needs an ==
            // for Pixels that leaves viewPerspective out.
            EXPECT_TRUE(pixels == readPixels(folder.file(name)));
        }
    }
}

TEST(RepairCommand, NeverOverwritesItsInputAndWritesNothingWhenRefused) {
    ScratchFolder folder;
    makeFiles(folder);
    std::string cut = readWholeFile(folder.file("page.cal"));
    // Keeps the 2048-byte header whole and half of the coded data: a file of 10048 bytes would
    // become 2048 + 4000 = 6048. The damage is then in the data alone.
    cut.resize(2048 + (cut.size() - 2048) / 2);
    writeWholeFile(folder.file("cut.cal"), cut);
    // Naming the input as the output is a wrong command line (2), and the file must still hold the
    // same bytes afterwards.
    EXPECT_EQ(runCalstool({"repair", "cut.cal", "cut.cal"}, folder.path()).exitStatus, 2);
    EXPECT_EQ(readWholeFile(folder.file("cut.cal")), cut);

    ToolRun refused = runCalstool({"repair", "cut.cal", "out.cal"}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    // test -e exits with 1 when the path does not exist, so 1 is the wanted result.
    EXPECT_EQ(runShell("test -e " + folder.file("out.cal")), 1);

    // --keep-data skips the refusal and passes the broken code through. The header was sound
    // already, so the output equals the input.
    EXPECT_EQ(
        runCalstool({"repair", "--keep-data", "cut.cal", "kept.cal"}, folder.path()).exitStatus, 0);
    EXPECT_EQ(readWholeFile(folder.file("kept.cal")), cut);

    // --salvage writes a page that decodes in full, with white rows for what was lost, which is
    // why the result passes check while its input could not be repaired as it was.
    ToolRun salvaged =
        runCalstool({"repair", "--salvage", "cut.cal", "salvaged.cal"}, folder.path());
    EXPECT_EQ(salvaged.exitStatus, 0);
    EXPECT_NE(salvaged.err.find("the rest is white"), std::string::npos) << salvaged.err;
    EXPECT_EQ(runCalstool({"check", "salvaged.cal"}, folder.path()).exitStatus, 0);
}

TEST(ConvertCommand, SalvageKeepsWhatADamagedFileHolds) {
    ScratchFolder folder;
    makeFiles(folder);
    std::string cut = readWholeFile(folder.file("page.cal"));
    cut.resize(2048 + (cut.size() - 2048) / 2);
    writeWholeFile(folder.file("cut.cal"), cut);
    // The same file fails without the option, so the success below is due to --salvage.
    EXPECT_EQ(runCalstool({"convert", "cut.cal", "plain.pbm"}, folder.path()).exitStatus, 1);
    ToolRun run = runCalstool({"convert", "--salvage", "cut.cal", "salvaged.pbm"}, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("warning: the data breaks at row"), std::string::npos) << run.err;
    const Pixels original = readPixels(folder.file("page.pbm"));
    const Pixels salvaged = readPixels(folder.file("salvaged.pbm"));
    // Fatal on purpose: the loop below indexes the salvaged rows up to the height of the original.
    ASSERT_EQ(salvaged.height, original.height);
    // Counts the rows from the top that match, up to the first that differs.
    int32_t same = 0;
    while (same < original.height && salvaged.black[same] == original.black[same]) ++same;
    // Half the bytes need not hold half the rows, since busy rows take more code than plain ones,
    // so only a quarter is asked for: of 900 rows, at least 226 must match.
    EXPECT_GT(same, original.height / 4);
}

}  // namespace

namespace {

// The peers' own CALS Type 1 files check ok and come back from a repair byte for byte.
TEST(CheckCommand, PeersCalsFilesCheckOkAndRepairAsTheyWere) {
    ScratchFolder folder;
    writeCorpusCrop("refcard-1.tif", 100, 200, 1200, 900, folder.file("page.pbm"));
    // Each entry is the program to look for and the command that writes peer.cal with it. The
    // window given to gdal_translate is the crop made above, and GDAL_PAM_ENABLED NO keeps it from
    // writing an .aux.xml file beside the output.
    const std::pair<const char*, const char*> peers[] = {
        {"gdal_translate",
         "gdal_translate -q --config GDAL_PAM_ENABLED NO -of CALS -srcwin 100 "
         "200 1200 900 " CALS_TEST_DATA_DIR "/refcard-1.tif peer.cal"},
        {"convert", "convert page.pbm peer.cal"},
    };
    for (const auto& [program, command] : peers) {
        // A program that is not installed is passed over, so the test also passes on a machine
        // with neither.
        if (!programAvailable(program)) continue;
        SCOPED_TRACE(program);
        ASSERT_EQ(runShell("cd '" + folder.path() + "' && " + command + " >/dev/null 2>&1"), 0);
        ToolRun run = runCalstool({"check", "peer.cal"}, folder.path());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.out.find("peer.cal: ok"), std::string::npos) << run.out;
        // Both rounds use the same names, so with both programs installed the second repair must
        // replace the again.cal of the first.
        ASSERT_EQ(runCalstool({"repair", "peer.cal", "again.cal"}, folder.path()).exitStatus, 0);
        EXPECT_EQ(readWholeFile(folder.file("again.cal")), readWholeFile(folder.file("peer.cal")));
    }
}

}  // namespace
