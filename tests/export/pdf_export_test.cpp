// PDF with the Group 4 code copied: qpdf finds nothing wrong, mutool and Ghostscript render
// every page at its own resolution to exactly the input's pixels, turned pages stand upright.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "export/page_coding.h"
#include "export/page_turn.h"
#include "export/pdf_writer.h"
#include "tests/export/export_test_pages.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using cals::exports::Page;
using export_test::readCorpusPage;
using export_test::run;

// Writes the pages to out.pdf in the test's folder and returns its path. A second call with the
// same folder replaces the first PDF, so a test that needs two must give each its own folder.
std::string writePdfFile(const test_support::TempFolder& folder, const std::vector<Page>& pages,
                         bool pdfa = false) {
    cals::exports::PdfSettings settings;
    settings.pdfa = pdfa;
    // A fixed time instead of the clock's keeps the settings the same on every run.
    settings.created = 1766640000;
    std::vector<uint8_t> file;
    std::string message;
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void. A failed write is recorded and the test goes on.
    EXPECT_EQ(cals::exports::writePdf(pages, settings, file, message), 1) << message;
    const std::string path = folder.path("out.pdf");
    test_support::writeWholeFile(path, file);
    return path;
}

// Renders one page, counted from 1, at `dpi` both across and down. Each call overwrites
// mutool.pbm, so the picture is read into memory before the function returns.
oracle::Image renderWithMutool(const test_support::TempFolder& folder, const std::string& pdf,
                               int page, int dpi) {
    const std::string out = folder.path("mutool.pbm");
    EXPECT_EQ(run("mutool draw -q -r " + std::to_string(dpi) + " -o " + out + " " + pdf + " " +
                  std::to_string(page) + " 2>/dev/null"),
              0);
    oracle::Image image;
    EXPECT_TRUE(export_test::readPbm(out, image));
    return image;
}

// The same contract as renderWithMutool. First and last page carry the same number, so the single
// output file holds just the page asked for.
oracle::Image renderWithGhostscript(const test_support::TempFolder& folder, const std::string& pdf,
                                    int page, int dpi) {
    const std::string out = folder.path("gs.pbm");
    EXPECT_EQ(run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" + std::to_string(dpi) +
                  " -dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page) +
                  " -sOutputFile=" + out + " " + pdf + " 2>/dev/null"),
              0);
    oracle::Image image;
    EXPECT_TRUE(export_test::readPbm(out, image));
    return image;
}

TEST(PdfExport, RendersToTheInputPixelsWithBothRenderers) {
    for (const char* name : {"refcard-1.tif", "mime-02.tif"}) {
        SCOPED_TRACE(name);
        test_support::TempFolder folder;
        auto corpus = readCorpusPage(name);
        const std::string pdf = writePdfFile(folder, {corpus.page});
        EXPECT_EQ(run("qpdf --check " + pdf + " >/dev/null"), 0);
        // At the page's own resolution one input pixel falls on one output pixel: w pixels take w
        // * 72 / dpi points, and the renderer turns those back into w pixels. Any other value
        // would resample the picture and the exact comparison would fail.
        const int dpi = corpus.page.xDpi;
        EXPECT_EQ(renderWithMutool(folder, pdf, 1, dpi).pixels, corpus.oracle.image.pixels);
        EXPECT_EQ(renderWithGhostscript(folder, pdf, 1, dpi).pixels, corpus.oracle.image.pixels);
    }
}

// Holds the bytes inside the PDF against the code taken from the corpus file. Equal pixels alone
// would not show this, since code that was decoded and coded again can render the same.
TEST(PdfExport, CopiesTheStreamAsItIs) {
    test_support::TempFolder folder;
    auto corpus = readCorpusPage("tasn1-02.tif");
    const std::string pdf = writePdfFile(folder, {corpus.page});
    // The inner qpdf lists the page's images, and sed turns a line such as "/Im0: 7 0 R" into
    // "7,0", the form --show-object takes. The command therefore depends on the writer naming the
    // image Im0.
    const std::string raw = folder.path("raw.bin");
    // qpdf's --raw-stream-data gives the image's bytes without undoing any filter.
    ASSERT_EQ(run("qpdf --show-object=$(qpdf --show-pages --with-images " + pdf +
                  " | sed -n 's/^ *\\/Im0: \\([0-9]*\\) \\([0-9]*\\) R.*/\\1,\\2/p')"
                  " --raw-stream-data " +
                  pdf + " > " + raw),
              0);
    EXPECT_EQ(test_support::readWholeFile(raw), corpus.oracle.stream);
}

TEST(PdfExport, ShowsATurnedPageUprightThroughRotate) {
    auto corpus = readCorpusPage("tasn1-01.tif");
    for (int32_t view : {3, 4, 8}) {
        SCOPED_TRACE(view);
        test_support::TempFolder folder;
        Page page = corpus.page;
        page.viewPerspective = view;
        const std::string pdf = writePdfFile(folder, {page});
        // The expected picture comes from the exporter's own decoding and turning, the rendered
        // one from mutool reading the PDF. The copy keeps `page`, which was written with its code,
        // apart from the decoded one.
        Page upright = page;
        // Decoding comes first, since turning moves pixels and the page still holds code here.
        ASSERT_EQ(cals::exports::decodePage(upright, 0), 1);
        ASSERT_EQ(cals::exports::turnUpright(upright), 1);
        oracle::Image rendered = renderWithMutool(folder, pdf, 1, 300);
        EXPECT_TRUE(export_test::samePixels(upright, rendered));
    }
}

// A fax page has one resolution across and another down: the page's width follows the first,
// its height the second.
TEST(PdfExport, SizesAPageByEachOfItsTwoResolutions) {
    test_support::TempFolder folder;
    auto corpus = readCorpusPage("tasn1-01.tif");
    Page fax = corpus.page;
    // Just the stated resolutions change; the code and the pixel counts stay those of the corpus
    // page.
    fax.xDpi = 204;
    fax.yDpi = 98;
    const std::string pdf = writePdfFile(folder, {fax});
    const std::string text = folder.path("text.txt");
    // The QDF form without object streams leaves the page's dictionary as plain text, so that a
    // string search can find its entries.
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + pdf + " " + text), 0);
    const std::vector<uint8_t> bytes = test_support::readWholeFile(text);
    const std::string content(bytes.begin(), bytes.end());
    const std::size_t box = content.find("/MediaBox [");
    ASSERT_NE(box, std::string::npos);
    // "/MediaBox [" is 11 characters long, so the text starts right at the first number.
    std::istringstream numbers(content.substr(box + 11, 80));
    // Start values that the checks below reject. If a number cannot be read, the stream stops
    // there and the later variables keep them.
    double left = -1, bottom = -1, right = 0, top = 0;
    numbers >> left >> bottom >> right >> top;
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(bottom, 0.0);
    // 204 pixels across make 72 points, and so do 98 rows down. The tolerance leaves room for the
    // rounding of decimals in the file.
    EXPECT_NEAR(right, fax.width * 72.0 / 204, 0.01);
    EXPECT_NEAR(top, fax.height * 72.0 / 98, 0.01);
}

TEST(PdfExport, WritesEveryPageAtItsOwnSizeAndPdfa) {
    test_support::TempFolder folder;
    auto first = readCorpusPage("dither.tif");
    auto second = readCorpusPage("mime-02.tif");
    // These records have to come back in the file's metadata, which the list of expected strings
    // at the end looks for.
    first.page.records = {{"srcdocid", "A-1"}, {"doccls", "CONFIDENTIAL"}};
    const std::string pdf = writePdfFile(folder, {first.page, second.page}, true);
    EXPECT_EQ(run("qpdf --check " + pdf + " >/dev/null"), 0);
    // The pages differ in resolution, 400 and 300, so a size taken from the wrong page would show.
    // Each renderer takes one of the two.
    EXPECT_EQ(renderWithMutool(folder, pdf, 2, 400).pixels, second.oracle.image.pixels);
    EXPECT_EQ(renderWithGhostscript(folder, pdf, 1, 300).pixels, first.oracle.image.pixels);
    const std::string text = folder.path("text.txt");
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + pdf + " " + text), 0);
    const std::vector<uint8_t> bytes = test_support::readWholeFile(text);
    const std::string content(bytes.begin(), bytes.end());
    // Part 2 with conformance B is the mark of PDF/A-2b. The doccls record is expected twice, as
    // an XMP element and as a dictionary entry.
    for (const char* expected :
         {"/OutputIntents", "/GTS_PDFA1", "<pdfaid:part>2</pdfaid:part>",
          "<pdfaid:conformance>B</pdfaid:conformance>", "<cals:doccls>CONFIDENTIAL</cals:doccls>",
          "/CALS.doccls (CONFIDENTIAL)"}) {
        EXPECT_NE(content.find(expected), std::string::npos) << expected;
    }
}

// Records holding XML's special characters: the metadata stays XML that a parser reads, and
// gives each value back as it was.
TEST(PdfExport, WritesRecordsWithMarkupCharactersAsReadableXmp) {
    test_support::TempFolder folder;
    auto corpus = readCorpusPage("tasn1-01.tif");
    const std::string value = "A&B <rev \"2\"> & C>D";
    corpus.page.records = {{"srcdocid", value}, {"doccls", "R&D"}};
    const std::string pdf = writePdfFile(folder, {corpus.page}, true);
    const std::string text = folder.path("text.txt");
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + pdf + " " + text), 0);
    const std::vector<uint8_t> bytes = test_support::readWholeFile(text);
    const std::string content(bytes.begin(), bytes.end());
    // Cuts the XMP out from its opening tag through its closing one. Both positions are asserted
    // before substr uses them, as npos would make it throw or take the wrong range.
    const std::size_t begin = content.find("<x:xmpmeta");
    const std::string close = "</x:xmpmeta>";
    const std::size_t end = content.find(close, begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string xmp = content.substr(begin, end + close.size() - begin);
    test_support::writeWholeFile(folder.path("xmp.xml"),
                                 std::vector<uint8_t>(xmp.begin(), xmp.end()));
    // The value travels in a file and not on the command line, where the shell would interpret its
    // quotes, & and <.
    test_support::writeWholeFile(folder.path("value.txt"),
                                 std::vector<uint8_t>(value.begin(), value.end()));
    // Python's XML parser is the independent reader.
    const std::string script = folder.path("read.py");
    // Comparing whole lists demands exactly one element of each name, with its text unescaped. A
    // parse error ends Python with a non-zero status, so broken XML fails the test as well.
    const std::string code =
        "import sys, xml.etree.ElementTree as t\n"
        "ns = '{http://calsfilter.org/ns/cals-records/1.0/}'\n"
        "root = t.parse(sys.argv[1]).getroot()\n"
        "got = [e.text for e in root.iter(ns + 'srcdocid')]\n"
        "want = open(sys.argv[2]).read()\n"
        "sys.exit(0 if got == [want] and [e.text for e in root.iter(ns + 'doccls')] == ['R&D'] "
        "else 1)\n";
    test_support::writeWholeFile(script, std::vector<uint8_t>(code.begin(), code.end()));
    EXPECT_EQ(run("python3 " + script + " " + folder.path("xmp.xml") + " " +
                  folder.path("value.txt") + " 2>/dev/null"),
              0);
}

}  // namespace
