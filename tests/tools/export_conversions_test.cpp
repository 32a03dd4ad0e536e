// calstool's conversions through the exports, run as a user runs them: PDF and PDF/A that
// render to the input's pixels, several inputs into one TIFF or PDF, records kept and set,
// the copy said in --verbose, damaged code refused unless --no-verify, PDFs of JBIG2 pages.
#include <calsfilter/calsfilter.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/jbig2_pdf.h"
#include "tests/tools/tool_test_support.h"

namespace {

// Each test starts with one 1000 x 700 page in three files: the PBM as the reference for pixels,
// the .cal whose Group 4 code can be copied into other files, and the .ct2 whose code has to be
// written anew.
class ExportConversionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
        ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.cal"}, folder.path()).exitStatus, 0);
        ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.ct2"}, folder.path()).exitStatus, 0);
    }
    // Runs calstool in the test's folder, so that arguments and messages can use bare file names.
    ToolRun run(const std::vector<std::string>& arguments) {
        return runCalstool(arguments, folder.path());
    }
    ScratchFolder folder;
};

// A PDF of page.pbm's pixels at 300 dpi as one page of JBIG2 code.
void writeJbig2Pdf(const ScratchFolder& folder, const test_support::Jbig2PdfChoices& choices) {
    const Pixels page = readPixels(folder.file("page.pbm"));
    // Bytes per row, rounded up to whole bytes: (1000 + 7) / 8 = 125.
    const std::size_t stride = (static_cast<std::size_t>(page.width) + 7) / 8;
    // The vector starts as zeros, so the loop has to set only the black pixels, and the spare bits
    // at the end of a row stay 0.
    std::vector<uint8_t> rows(stride * static_cast<std::size_t>(page.height));
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with the
            // mask 0x80 >> 2 = 0x20.
            if (page.black[y][x]) rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    // Each call replaces jbig2.pdf, so a test converts the PDF of its latest choices.
    writeWholeFile(folder.file("jbig2.pdf"), test_support::jbig2Pdf(rows.data(), stride, page.width,
                                                                    page.height, 300, choices));
}

TEST_F(ExportConversionsTest, PdfRendersToThePixelsOfTheInput) {
    for (const char* input : {"page.cal", "page.ct2"}) {
        SCOPED_TRACE(input);
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, std::vector<std::string>{"--pdfa"}}) {
            // --verbose makes calstool say on standard error whether the code was copied or
            // re-coded, which the test reads below.
            std::vector<std::string> arguments = {"convert", "--verbose"};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            arguments.insert(arguments.end(), {input, "out.pdf"});
            ToolRun converted = run(arguments);
            ASSERT_EQ(converted.exitStatus, 0) << converted.err;
            // A Type 1 file holds the page as one Group 4 stream, which a PDF can take as it is.
            // The Type 2 page has to be decoded and coded again.
            const bool copied = std::string(input) == "page.cal";
            EXPECT_NE(converted.err.find(copied ? "Group 4 code copied" : "re-coded"),
                      std::string::npos)
                << converted.err;
            // qpdf looks at the structure of the PDF and not at the picture, so the page is also
            // rendered below.
            EXPECT_EQ(runShell("cd " + folder.path() + " && qpdf --check out.pdf >/dev/null"), 0);
            // 200 dpi has to be the resolution of the page in the PDF: mutool then draws one pixel
            // for each pixel of the image. At another value it would scale the page and the
            // comparison would mean nothing.
            ASSERT_EQ(runShell("cd " + folder.path() +
                               " && mutool draw -q -r 200 -o shown.pbm out.pdf 2>/dev/null"),
                      0);
            EXPECT_EQ(countDifferences(readPixels(folder.file("shown.pbm")),
                                       readPixels(folder.file("page.pbm"))),
                      0);
        }
    }
}

TEST_F(ExportConversionsTest, SeveralInputsBecomeOnePagePerInput) {
    // The option stands between the two file names, so options need not come first. The page is
    // turned so that the third page differs in how it is shown.
    ASSERT_EQ(run({"convert", "page.pbm", "--orientation", "8", "turned.cal"}).exitStatus, 0);
    for (const char* out : {"all.tif", "all.pdf"}) {
        // The last name is the output and all names before it are inputs, one page each, in the
        // order given.
        ToolRun converted = run({"convert", "page.cal", "page.ct2", "turned.cal", out});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    }
    for (const char* all : {"all.tif", "all.pdf"}) {
        ToolRun info = run({"info", "--json", all});
        EXPECT_NE(info.out.find("\"pages\": 3"), std::string::npos) << info.out;
    }
    // All three pages can be copied out of the PDF, also the one from page.ct2, because it was
    // coded as Group 4 when the PDF was made.
    ToolRun back = run({"convert", "--verbose", "all.pdf", "back.tif"});
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    EXPECT_NE(back.err.find("3 pages, Group 4 code copied"), std::string::npos) << back.err;
    // A PBM output takes a single page, so --page picks one. The second page came from page.ct2
    // and must have the pixels of the common source.
    ToolRun second = run({"convert", "--page", "2", "all.tif", "second.pbm"});
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(countDifferences(readPixels(folder.file("second.pbm")),
                               readPixels(folder.file("page.pbm"))),
              0);
    // The turned page is shown upright in the PDF.
    ASSERT_EQ(run({"convert", "--upright", "turned.cal", "upright.pbm"}).exitStatus, 0);
    // The 3 after the file name is the page for mutool to draw. It is compared with upright.pbm,
    // where calstool itself has turned the pixels.
    ASSERT_EQ(runShell("cd " + folder.path() +
                       " && mutool draw -q -r 200 -o third.pbm all.pdf 3 2>/dev/null"),
              0);
    EXPECT_EQ(countDifferences(readPixels(folder.file("third.pbm")),
                               readPixels(folder.file("upright.pbm"))),
              0);
    // PNG holds one image, so two inputs for it are a wrong command line (2) and no file is begun.
    ToolRun refused = run({"convert", "page.cal", "page.ct2", "two.png"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_FALSE(std::filesystem::exists(folder.file("two.png")));
}

TEST_F(ExportConversionsTest, RecordsSurviveEveryOutputThatHoldsThem) {
    // Sets two records in one run, one of them with a space in its value. The files below are all
    // derived from classified.cal.
    ToolRun set = run({"convert", "--set", "doccls=CONFIDENTIAL", "--set", "srcdocid=DWG 42",
                       "page.cal", "classified.cal"});
    ASSERT_EQ(set.exitStatus, 0) << set.err;
    // The order matters: back.cal is made from classified.tif, so the TIFF must be written first.
    // The records in back.cal have thus passed through a TIFF, while classified.ct2 comes straight
    // from the CALS file.
    for (const char* step : {"classified.tif", "classified.ct2", "back.cal"}) {
        const std::string from =
            std::string(step) == "back.cal" ? "classified.tif" : "classified.cal";
        ASSERT_EQ(run({"convert", from, step}).exitStatus, 0) << step;
    }
    for (const char* kept : {"classified.ct2", "back.cal"}) {
        SCOPED_TRACE(kept);
        // The records are read through the library and not with calstool info, so a fault in the
        // printing cannot hide one in the file.
        cals_image image{};
        ASSERT_EQ(cals_load_file(folder.file(kept).c_str(), nullptr, &image), CALS_OK);
        EXPECT_STREQ(cals_image_record(&image, "doccls"), "CONFIDENTIAL");
        EXPECT_STREQ(cals_image_record(&image, "srcdocid"), "DWG 42");
        // The image belongs to the caller once it is loaded and is freed in each round, after the
        // last use of the record texts.
        cals_image_free(&image);
    }
    ToolRun info = run({"info", "classified.tif"});
    EXPECT_NE(info.out.find("    doccls: CONFIDENTIAL\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("one Group 4 stream: TIFF, PDF and CALS Type 1 outputs copy it"),
              std::string::npos)
        << info.out;
    // The loss of the records is told on standard error, so a user who converts to PNG learns that
    // they are gone.
    ToolRun png = run({"convert", "classified.cal", "lost.png"});
    EXPECT_NE(png.err.find("png records no CALS document records"), std::string::npos) << png.err;
    // rtype is not a record that --set may change, and asking for it is a wrong command line.
    ToolRun bad = run({"convert", "--set", "rtype=2", "page.cal", "x.cal"});
    EXPECT_EQ(bad.exitStatus, 2);
}

TEST_F(ExportConversionsTest, DamagedCodeIsRefusedUnlessUnchecked) {
    std::string bytes = readWholeFile(folder.file("page.cal"));
    // Overwrites 40 bytes in the middle of the coded data, past the 2048-byte header, with
    // one-bits. The length stays the same, so only decoding the data can show the damage.
    bytes.replace(2048 + (bytes.size() - 2048) / 2, 40, std::string(40, '\xff'));
    writeWholeFile(folder.file("damaged.cal"), bytes);
    for (const char* out : {"out.tif", "out.pdf"}) {
        SCOPED_TRACE(out);
        // TIFF and PDF could take the code without decoding it. The refusal shows that it is
        // checked before it is copied.
        ToolRun refused = run({"convert", "damaged.cal", out});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("calstool: damaged.cal: "), std::string::npos) << refused.err;
        // The open end of the text matches each result code that starts with -10, such as -103,
        // since which one comes up depends on where the decoder stumbles.
        EXPECT_NE(refused.err.find("(result -10"), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file(out)));
        // Has to come after the check that no output exists, because it uses the same output name.
        ToolRun unchecked = run({"convert", "--no-verify", "damaged.cal", out});
        EXPECT_EQ(unchecked.exitStatus, 0) << unchecked.err;
    }
}

// A JBIG2 page, as it is and under /Decode [1 0], becomes CALS, TIFF and PBM with the pixels
// that mutool shows, re-coded.
TEST_F(ExportConversionsTest, Jbig2PagesConvertWithThePixelsMutoolShows) {
    // The page that went into the PDF, against which mutool's view is checked first.
    const Pixels page = readPixels(folder.file("page.pbm"));
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "/Decode [1 0]" : "as it is");
        test_support::Jbig2PdfChoices choices;
        choices.decodeSwapped = swapped;
        writeJbig2Pdf(folder, choices);
        // Drawn at 300 dpi, the resolution that writeJbig2Pdf gives the page, so image and drawing
        // match pixel for pixel.
        ASSERT_EQ(runShell("cd " + folder.path() +
                           " && mutool draw -q -r 300 -o shown.pbm jbig2.pdf 2>/dev/null"),
                  0);
        const Pixels shown = readPixels(folder.file("shown.pbm"));
        // Tests the generated PDF itself: both variants must look like the page. A failure here
        // lies in the test's PDF and not in calstool.
        EXPECT_EQ(countDifferences(shown, page), 0);
        for (const char* out : {"out.cal", "out.tif", "out.pbm"}) {
            SCOPED_TRACE(out);
            ToolRun converted = run({"convert", "--verbose", "jbig2.pdf", out});
            ASSERT_EQ(converted.exitStatus, 0) << converted.err;
            // JBIG2 code cannot go into these outputs as it is, so a message that speaks of
            // copying would be wrong.
            EXPECT_NE(converted.err.find("re-coded"), std::string::npos) << converted.err;
            EXPECT_EQ(countDifferences(readPixels(folder.file(out)), shown), 0);
        }
    }
}

// JBIG2 data that asks for a page beyond --max-pixels is refused with the limit before it is
// decoded; damaged MMR code is refused, under --salvage too, as other decoded PDF images are.
TEST_F(ExportConversionsTest, Jbig2DataBeyondTheLimitOrDamagedIsRefusedWithItsReasonOrSalvaged) {
    // A PDF to build, the options to convert it with and the reason that must be given.
    struct Refusal {
        const char* name;
        test_support::Jbig2PdfChoices choices;
        std::vector<std::string> options;
        std::string reason;
    };
    std::vector<Refusal> refusals(2);
    // The claimed page has 2000 x 2000 = 4,000,000 pixels, over the limit of 1,000,000. The real
    // one has 1000 x 700 = 700,000 and would pass, so the refusal must come from the claimed size.
    refusals[0] = {"a page beyond the limit",
                   {},
                   {"--max-pixels", "1000000"},
                   "JBIG2 data of a 2000 x 2000 page, more pixels than the pixel limit allows "
                   "(result -113)"};
    refusals[0].choices.claimedWidth = refusals[0].choices.claimedHeight = 2000;
    refusals[1] = {"damaged code", {}, {}, "JBIG2 data whose segment 1 holds MMR code that breaks"};
    refusals[1].choices.damagedCode = true;
    // The damaged case has to stay last: the salvage run after the loop converts the jbig2.pdf
    // that the final round leaves behind.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        writeJbig2Pdf(folder, refusal.choices);
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
        arguments.insert(arguments.end(), {"jbig2.pdf", "out.cal"});
        ToolRun refused = run(arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("jbig2.pdf: "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(refusal.reason), std::string::npos) << refused.err;
        // Neither refusal may leave an output. The salvage run writes the same name, so it can
        // only follow the loop.
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.cal")));
    }
    // Salvaged, the rows of the MMR code before it breaks are kept and the rest named.
    ToolRun salvaged = run({"convert", "--salvage", "jbig2.pdf", "out.cal"});
    // The same PDF that was refused in the last round now succeeds, with a warning in place of the
    // error.
    EXPECT_EQ(salvaged.exitStatus, 0) << salvaged.err;
    EXPECT_NE(salvaged.err.find("jbig2.pdf: warning: the data breaks at row "), std::string::npos)
        << salvaged.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("out.cal")));
}

}  // namespace
