// Honest notes: every lossy step of a conversion is named, notes appear only for files that
// were written, and a refusal says why. Also the pixel limit's documented default is taken.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

class NotesTest : public ::testing::Test {
  protected:
    // A PBM records no resolution, so a test that wants no note about that has to give --dpi or
    // -q.
    void SetUp() override {
        writePlainPbm(folder.file("page.pbm"), pixelsFromRows({"0110", "1001", "0110"}));
    }
    ScratchFolder folder;
};

TEST_F(NotesTest, DensityRoundedToACalsStepSaysFromWhatToWhat) {
    struct Case {
        const char* dpi;
        const char* note;  // "" for none
        const char* recorded;
    };
    // 150 lies below the lowest step and goes up to 200, 2400 lies above the highest and comes
    // down to 1200, and 300 is itself a step, so standard error must stay empty.
    for (const Case& c :
         {Case{"150", "150 dpi is rounded to 200 dpi", "200"},
          Case{"2400", "2400 dpi is rounded to 1200 dpi", "1200"}, Case{"300", "", "300"}}) {
        SCOPED_TRACE(c.dpi);
        ToolRun run =
            runCalstool({"convert", "--dpi", c.dpi, "page.pbm", "out.cal"}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        if (*c.note == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find("out.cal: note: a CALS header records 200, 240, 300, 400, 600 "
                                   "or 1200 dpi: " +
                                   std::string(c.note)),
                      std::string::npos)
                << run.err;
        }
        // Reading the file back ties the note to the header: the density that the note names must
        // be the one recorded.
        ToolRun info = runCalstool({"info", "--json", "out.cal"}, folder.path());
        EXPECT_NE(info.out.find("\"xResolution\": " + std::string(c.recorded) + ","),
                  std::string::npos)
            << info.out;
    }
}

TEST_F(NotesTest, AMissingOrUnevenResolutionIsNamed) {
    ToolRun tiff = runCalstool({"convert", "page.pbm", "out.tif"}, folder.path());
    EXPECT_NE(tiff.err.find("out.tif: note: the input records no resolution, so none is written"),
              std::string::npos)
        << tiff.err;
    ToolRun cals = runCalstool({"convert", "page.pbm", "out.cal"}, folder.path());
    EXPECT_NE(cals.err.find("out.cal: note: the input records no resolution: the CALS header "
                            "says 200 dpi"),
              std::string::npos)
        << cals.err;

    // 204 x 98 dpi, a fax resolution: TIFF and PNG keep both, a CALS header cannot.
    TIFF* fine = TIFFOpen(folder.file("fine.tif").c_str(), "w");
    ASSERT_NE(fine, nullptr);
    writeTiffPage(fine, pixelsFromRows({"0110", "1001", "0110"}), 204, 98);
    // Closed before calstool opens the file, since libtiff may hold back data until then.
    TIFFClose(fine);
    // Nothing is lost here, so no note may appear. PNG stores whole pixels per metre: 204 dpi
    // becomes about 8031, which is 203.99 dpi, so the value has to be rounded when it is read
    // back, not cut off.
    for (const char* kept : {"kept.tif", "kept.png"}) {
        ToolRun run = runCalstool({"convert", "fine.tif", kept}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ToolRun info = runCalstool({"info", "--json", kept}, folder.path());
        EXPECT_NE(info.out.find("\"xResolution\": 204, \"yResolution\": 98"), std::string::npos)
            << info.out;
    }
    // Only the note about the uneven resolution is checked here; 204 dpi is not a CALS step
    // either, and the step that the header ends up with is left to the rounding test.
    ToolRun uneven = runCalstool({"convert", "fine.tif", "uneven.cal"}, folder.path());
    EXPECT_NE(uneven.err.find("note: the resolution differs across and down (204 x 98 dpi): "
                              "cals1 records one, 204 dpi both ways"),
              std::string::npos)
        << uneven.err;
}

TEST_F(NotesTest, ThresholdOnBilevelInputQuietAndVerbose) {
    ToolRun threshold = runCalstool(
        {"convert", "--dpi", "300", "--threshold", "90", "page.pbm", "out.png"}, folder.path());
    EXPECT_NE(threshold.err.find("note: --threshold changes nothing: the input is bi-level"),
              std::string::npos)
        << threshold.err;
    // Without -q this conversion gives the note about the missing resolution that the test above
    // expects, so the empty standard error shows that -q drops notes and leaves the exit status at
    // 0.
    ToolRun quiet = runCalstool({"convert", "-q", "page.pbm", "out.tif"}, folder.path());
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
    // The summary line goes to standard error, like the notes. It gives what was read and what was
    // written: the input has no resolution, and the 300 dpi comes from --dpi. A PBM holds plain
    // pixels, so there is no Group 4 code to copy and the page is re-coded.
    ToolRun verbose =
        runCalstool({"convert", "--verbose", "--dpi", "300", "page.pbm", "out.cal"}, folder.path());
    EXPECT_NE(verbose.err.find("page.pbm: read pbm 4 x 3, no resolution; wrote cals1 4 x 3, 300 "
                               "dpi, viewPerspective 0, re-coded to out.cal"),
              std::string::npos)
        << verbose.err;
}

// A page wider than a header holds fails with the reason, and no note about a file that was
// never written.
TEST_F(NotesTest, AnImageTooLargeForTheFormatSaysWhyAndHasNoNotes) {
    // One white row: 100003 pixels at 8 to a byte need 12500.4 bytes, so 12501 with the padding.
    // The file is complete, which leaves the width as the only reason to refuse it, and that width
    // is above both limits below, 65528 and 99999.
    writeWholeFile(folder.file("wide.pbm"), "P4\n100003 1\n" + std::string(12501, '\0'));
    struct Case {
        const char* output;
        const char* says;
    };
    for (const Case& c : {Case{"wide.g4",
                               "a width of 100003 is more than a Group 4 tile file "
                               "holds (65528)"},
                          Case{"wide.cal",
                               "a width of 100003 is more than a CALS header holds "
                               "(99999)"}}) {
        ToolRun run = runCalstool({"convert", "--dpi", "300", "wide.pbm", c.output}, folder.path());
        EXPECT_EQ(run.exitStatus, 1);
        const std::size_t said = run.err.find(c.says);
        ASSERT_NE(said, std::string::npos) << run.err;
        // The second search starts one character after the first match, so a reason reported by
        // two layers of the program fails the test.
        EXPECT_EQ(run.err.find(c.says, said + 1), std::string::npos) << "said twice: " << run.err;
        EXPECT_EQ(run.err.find("note:"), std::string::npos) << run.err;
        // A refused conversion leaves nothing under the output's name, not even an empty file.
        EXPECT_FALSE(std::filesystem::exists(folder.file(c.output)));
    }
}

TEST_F(NotesTest, TheDocumentedPixelLimitIsTaken) {
    // 2200000000 is above 2147483647, the largest signed 32-bit number, so the option needs a
    // wider type all the way through. The page has only 12 pixels and never comes near the limit:
    // what is tested is that the value is accepted.
    ToolRun run = runCalstool({"convert", "--max-pixels", "2200000000", "page.pbm", "out.png"},
                              folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ToolRun cals = runCalstool(
        {"convert", "--max-pixels", "2200000000", "--dpi", "300", "page.pbm", "out.cal"},
        folder.path());
    ASSERT_EQ(cals.exitStatus, 0) << cals.err;
    // The third run reads the CALS file just written, so the limit also passes through the
    // decoding of Group 4 code, not only through the reading of a PBM.
    ToolRun back = runCalstool({"convert", "--max-pixels", "2200000000", "out.cal", "back.pbm"},
                               folder.path());
    EXPECT_EQ(back.exitStatus, 0) << back.err;
}

}  // namespace

namespace {

// A record of an input's header that no CALS header holds is named in a note, never carried
// into a header (which would refuse it) and never lost without a word.
TEST(RecordNotes, ARecordNoHeaderHoldsIsNamedAndLeftOut) {
    ScratchFolder folder;
    writePlainPbm(folder.file("page.pbm"), pixelsFromRows({"0110", "1001"}));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.cal"}, folder.path()).exitStatus, 0);
    std::string header = readWholeFile(folder.file("page.cal"));
    const std::string extra = "fosi: drawing.fos";
    // Header records are 128 bytes each, so this is record 12 counted from 0, at byte 1536 of the
    // 2048-byte header. As many bytes are replaced as are put in, 17, so the header keeps its
    // length and the image data its place.
    header.replace(12 * 128, extra.size(), extra);
    writeWholeFile(folder.file("fosi.cal"), header);
    // One output has a CALS header of its own and the other has none; the note is due for both.
    for (const char* output : {"out.ct2", "out.tif"}) {
        SCOPED_TRACE(output);
        ToolRun run = runCalstool({"convert", "fosi.cal", output}, folder.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("note: records that a CALS header does not hold"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("fosi drawing.fos are not kept"), std::string::npos) << run.err;
    }
    // The whole file is searched, so the record may not turn up anywhere in the Type 2 output,
    // under its own keyword or inside another record.
    EXPECT_EQ(readWholeFile(folder.file("out.ct2")).find("fosi"), std::string::npos);
}

}  // namespace
