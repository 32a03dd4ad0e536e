// PDFs as other producers write them, read as pages: tiff2pdf, img2pdf, GraphicsMagick and
// Ghostscript from a Group 4 TIFF of either photometric, and pages made here with every way a
// PDF codes a bi-level image (Group 3 code, Flate rows, JBIG2, /Decode [1 0], /ImageMask,
// palettes, a flipped or turned image matrix). Each page is held to mutool's render of the same
// PDF, upright; a damaged image under salvage to the render of the intact one, above the damage.
#include <calsfilter/calsfilter.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <optional>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>
#include <string>

#include "export/page_coding.h"
#include "export/page_turn.h"
#include "export/pdf_reader.h"
#include "export/tiff_writer.h"
#include "tests/export/export_test_pages.h"
#include "tests/support/jbig2_pdf.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_oracle.h"
#include "tests/support/whole_files.h"

namespace {

using cals::exports::Page;
using cals::exports::PageCoding;
using export_test::run;
using Object = QPDFObjectHandle;

// The page that every PDF shows: a corpus page, upright.
const export_test::CorpusPage& source() {
    // Read on first use and then shared by all tests here. It is const, so a test that needs a
    // variant works on a copy.
    static const export_test::CorpusPage page = export_test::readCorpusPage("tasn1-01.tif");
    return page;
}

// Reads the one page of `pdf`, decoded and turned upright.
Page readUpright(const std::string& pdf, std::string& message) {
    // The reader takes the file as shared bytes.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(pdf));
    std::vector<Page> pages;
    EXPECT_EQ(cals::exports::readPdfPages(bytes, {}, pages, message), CALS_OK) << message;
    // Anything but one page gives an empty Page, which expectAsMutoolShowsIt stops on by its
    // width. front() on an empty list would be undefined.
    if (pages.size() != 1) return Page{};

    Page page = pages.front();
    // Turning works on pixels, so the page is decoded first.
    EXPECT_EQ(cals::exports::decodePage(page, 0), CALS_OK);
    EXPECT_EQ(cals::exports::turnUpright(page), CALS_OK);
    return page;
}

// Renders the first page, at the same resolution both ways, into a file that the next call
// overwrites.
oracle::Image renderWithMutool(const test_support::TempFolder& folder, const std::string& pdf,
                               int dpi) {
    const std::string out = folder.path("mutool.pbm");
    EXPECT_EQ(run("mutool draw -q -r " + std::to_string(dpi) + " -o " + out + " " + pdf +
                  " 1 2>/dev/null"),
              0);
    oracle::Image image;
    EXPECT_TRUE(export_test::readPbm(out, image));
    return image;
}

// mutool halftones colours other than black and white in a bi-level render.
enum class Render { bilevel, halftoned };

// Holds the PDF's page to two references: mutool's render of the same file, and the source's
// pixels. A caller drops the second when the PDF shows the page turned, and the first when mutool
// would halftone it, so at least one remains in each call here.
void expectAsMutoolShowsIt(const test_support::TempFolder& folder, const std::string& pdf,
                           bool sameAsSource = true, Render render = Render::bilevel) {
    std::string message;
    Page page = readUpright(pdf, message);
    // Stops before the resolution of an empty page is used for rendering. The ASSERT leaves just
    // this function; the calling test continues with its next case.
    ASSERT_GT(page.width, 0) << message;
    EXPECT_EQ(page.xDpi, source().page.xDpi);
    // A halftoned render has dots where the reader gives solid black, so it cannot match pixel for
    // pixel. Such a case rests on the source comparison.
    if (render == Render::bilevel) {
        EXPECT_TRUE(export_test::samePixels(page, renderWithMutool(folder, pdf, page.xDpi)));
    }
    if (sameAsSource) {
        EXPECT_TRUE(export_test::samePixels(page, source().oracle.image));
    }
}

// Group 4 TIFFs of the source: min-is-white as written, and min-is-black with the same look.
void writeSourceTiffs(const test_support::TempFolder& folder) {
    // Leaves white.tif and black.tif in the folder for the producers to convert. raw.tif is a step
    // between them, uncompressed, from which the rows are read.
    std::vector<uint8_t> file;
    std::string message;
    ASSERT_EQ(cals::exports::writeTiff({source().page}, file, message), CALS_OK);
    test_support::writeWholeFile(folder.path("white.tif"), file);
    ASSERT_EQ(run("tiffcp -c none " + folder.path("white.tif") + " " + folder.path("raw.tif")), 0);
    TIFF* in = TIFFOpen(folder.path("raw.tif").c_str(), "r");
    TIFF* out = TIFFOpen(folder.path("black.tif").c_str(), "w");
    ASSERT_TRUE(in != nullptr && out != nullptr);
    // libtiff fills these through untyped variable arguments, so each variable must have exactly
    // the type of its tag: 32-bit integers for the sizes, a float for the resolution.
    uint32_t width = 0, height = 0;
    float dpi = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(in, TIFFTAG_XRESOLUTION, &dpi);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // The photometric says what a sample means, and the loop below inverts the samples to go with
    // it. Changing just one of the two would give a negative of the page.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The resolution across is used for both directions.
    TIFFSetField(out, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // One strip for the whole image gives one unbroken piece of Group 4 code.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(in)));
    for (uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(in, row.data(), y, 0), 1);
        // For example 0xF0 becomes 0x0F: the four ink pixels, 1 before, are 0 now, which
        // min-is-black shows as black. The padding bits at a row's end flip too, but the coder
        // stops at the image's width.
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(~byte);
        ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
    }
    TIFFClose(in);
    // Closing writes out what is still buffered and the TIFF directory, so black.tif is complete
    // for other programs only from here on.
    TIFFClose(out);
}

TEST(PdfInput, ReadsThePdfsOfOtherProducers) {
    test_support::TempFolder folder;
    writeSourceTiffs(folder);
    const std::string white = folder.path("white.tif");
    const std::string black = folder.path("black.tif");
    const std::string pdf = folder.path("in.pdf");
    // Each command writes the same in.pdf, which is checked before the next one replaces it.
    // Commands of two steps are joined with &&, so a failure in the first step is seen as a
    // failure of the whole.
    const std::vector<std::pair<const char*, std::string>> producers = {
        {"tiff2pdf", "tiff2pdf -o " + pdf + " " + white},
        {"tiff2pdf, min-is-black", "tiff2pdf -o " + pdf + " " + black},
        {"img2pdf", "img2pdf -o " + pdf + " " + white},
        {"img2pdf, min-is-black", "img2pdf -o " + pdf + " " + black},
        {"GraphicsMagick", "gm convert " + white + " " + pdf},
        {"Ghostscript's pdfwrite", "tiff2pdf -o " + folder.path("first.pdf") + " " + white +
                                       " && gs -q -dSAFER -sDEVICE=pdfwrite -o " + pdf + " " +
                                       folder.path("first.pdf")},
        {"qpdf's turn of a page", "tiff2pdf -o " + folder.path("first.pdf") + " " + white +
                                      " && qpdf --rotate=+90 " + folder.path("first.pdf") + " " +
                                      pdf},
    };
    for (const auto& producer : producers) {
        SCOPED_TRACE(producer.first);
        ASSERT_EQ(run(producer.second + " 2>/dev/null"), 0);
        // The turned page is recognised by its label, so the two strings must stay the same. Its
        // upright form is the source turned by 90 degrees, so it is compared with mutool's render
        // alone. The std::string makes this a comparison of text and not of pointers.
        expectAsMutoolShowsIt(folder, pdf, std::string(producer.first) != "qpdf's turn of a page");
    }
}

// The source's rows as 1-bit samples, 1 where `inkIsOne` says ink is 1.
std::string sampleRows(bool inkIsOne) {
    // Packs the rows from the top without the padding that the image's stride may add: a PDF row
    // takes (width + 7) / 8 bytes, 319 for 2550 pixels. The oracle image has ink as 1, so the
    // bytes are copied or inverted as a whole.
    const oracle::Image& image = source().oracle.image;
    std::string rows;
    for (int32_t y = 0; y < image.height; ++y) {
        for (std::size_t i = 0; i < (static_cast<std::size_t>(image.width) + 7) / 8; ++i) {
            const uint8_t byte = image.row(y)[i];
            rows += static_cast<char>(inkIsOne ? byte : static_cast<uint8_t>(~byte));
        }
    }
    return rows;
}

// The source's Group 3 code as libtiff writes it (one strip): "g3" or "g3:2d".
std::string group3Code(const test_support::TempFolder& folder, const char* scheme) {
    // Takes the code out of a TIFF without decoding it, so that it can be put into a PDF stream
    // under /CCITTFaxDecode.
    std::vector<uint8_t> file;
    std::string message;
    EXPECT_EQ(cals::exports::writeTiff({source().page}, file, message), CALS_OK);
    test_support::writeWholeFile(folder.path("white.tif"), file);
    // The huge number of rows per strip keeps the image in one strip. With several, strip 0 would
    // hold just the top of the page.
    EXPECT_EQ(run("tiffcp -c " + std::string(scheme) + " -r 1000000 " + folder.path("white.tif") +
                  " " + folder.path("g3.tif")),
              0);
    TIFF* tiff = TIFFOpen(folder.path("g3.tif").c_str(), "r");
    EXPECT_NE(tiff, nullptr);
    // The array belongs to libtiff and goes with TIFFClose, so its first entry is used before that
    // and nothing is kept of it.
    uint64_t* counts = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
    std::string code(static_cast<std::size_t>(counts[0]), '\0');
    // The raw read returns the strip's bytes as they lie in the file.
    TIFFReadRawStrip(tiff, 0, code.data(), static_cast<tmsize_t>(code.size()));
    TIFFClose(tiff);
    return code;
}

// Filled by position in the lists below, so a new field belongs at the end with a default, as
// `render` has. The data must already be coded in the way the dictionary states.
struct MadeImage {
    const char* name;
    std::string data;
    std::string dictionary;  // the image dictionary's entries but /Width, /Height and /Length
    std::string matrix;      // the image matrix, for W and H as the page's size in points
    Render render = Render::bilevel;
};

// The rectangle that an image matrix puts the image's unit square on.
std::string boxOf(const std::string& matrix) {
    // Maps the four corners of the unit square and takes their extremes. "-612 0 0 792 612 0"
    // sends x from 612 down to 0 and gives the box 0 0 612 792; "0 612 792 0 0 0" swaps the axes
    // and gives 0 0 792 612. The matrix must hold numbers by now, not W and H.
    std::istringstream numbers(matrix);
    double m[6] = {};
    for (double& n : m) numbers >> n;
    // Starts beyond any coordinate of these pages, so the first corner sets all four sides.
    double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
    for (double u : {0.0, 1.0}) {
        for (double v : {0.0, 1.0}) {
            // PDF's order of a matrix: x = a*u + c*v + e and y = b*u + d*v + f.
            const double x = m[0] * u + m[2] * v + m[4];
            const double y = m[1] * u + m[3] * v + m[5];
            left = std::min(left, x), right = std::max(right, x);
            bottom = std::min(bottom, y), top = std::max(top, y);
        }
    }
    return "[" + std::to_string(left) + " " + std::to_string(bottom) + " " + std::to_string(right) +
           " " + std::to_string(top) + "]";
}

// A one-page PDF that draws `image` over the whole page at the source's resolution.
void writeMadePdf(const MadeImage& image, const std::string& path) {
    // Builds the smallest document that shows the image: a page whose box is just what the matrix
    // covers, and content that does nothing but draw it. A render at the source's resolution then
    // has the image's own pixel count.
    const oracle::Image& pixels = source().oracle.image;
    // Points for one pixel, the same both ways. At 300 dpi it is 0.24, and 2550 pixels become 612
    // points.
    const double points = 72.0 / source().page.xDpi;
    const std::string w = std::to_string(pixels.width * points);
    const std::string h = std::to_string(pixels.height * points);
    QPDF pdf;
    pdf.emptyPDF();
    Object dictionary =
        Object::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(pixels.width) +
                      " /Height " + std::to_string(pixels.height) + " " + image.dictionary + " >>");
    // The data goes in as it is; a /Filter among the entries just says how it was coded.
    Object stream = Object::newStream(&pdf, image.data);
    // The entries are added one by one to the stream's own dictionary, so what QPDF put there for
    // the data, such as /Length, stays.
    for (const std::string& key : dictionary.getKeys())
        stream.getDict().replaceKey(key, dictionary.getKey(key));
    std::string matrix = image.matrix;
    // Plain text replacement, so "-W" becomes a negative number. The loop ends because the digits
    // put in contain no W; the next line does the same for H.
    for (std::size_t at; (at = matrix.find('W')) != std::string::npos;) matrix.replace(at, 1, w);
    for (std::size_t at; (at = matrix.find('H')) != std::string::npos;) matrix.replace(at, 1, h);
    // boxOf reads numbers, so this comes after the replacement.
    Object page = pdf.makeIndirectObject(Object::parse("<< /Type /Page /MediaBox " + boxOf(matrix) +
                                                       " /Resources << /XObject << >> >> >>"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", stream);
    // An image is drawn on the unit square, and cm stretches, flips or turns that square onto the
    // page. q and Q keep the change to this one drawing.
    page.replaceKey("/Contents", Object::newStream(&pdf, "q " + matrix + " cm /Im0 Do Q\n"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

TEST(PdfInput, ReadsEveryCodingOfABiLevelImage) {
    test_support::TempFolder folder;
    const std::string columns = std::to_string(source().oracle.image.width);
    const std::string upright = "W 0 0 H 0 0";
    // Each entry pairs samples with a dictionary that makes them look like the source, so all
    // share one expected picture. Rows with ink as 0 suit DeviceGray and an image mask, which
    // paints where samples are 0. Rows with ink as 1 need /Decode [1 0] or a palette whose entry 1
    // is black. The dark blue of the last palette has to be read as black.
    const MadeImage images[] = {
        {"Group 3, one-dimensional", group3Code(folder, "g3"),
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K "
         "0 /Columns " +
             columns + " >>",
         upright},
        {"Group 3, two-dimensional", group3Code(folder, "g3:2d"),
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K "
         "4 /Columns " +
             columns + " >>",
         upright},
        {"rows, white 1", sampleRows(false), "/ColorSpace /DeviceGray /BitsPerComponent 1",
         upright},
        {"rows, /Decode [1 0]", sampleRows(true),
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", upright},
        {"an image mask", sampleRows(false), "/ImageMask true", upright},
        {"an image mask, /Decode [1 0]", sampleRows(true), "/ImageMask true /Decode [1 0]",
         upright},
        {"a palette of black and white", sampleRows(true),
         "/ColorSpace [/Indexed /DeviceRGB 1 <FFFFFF000000>] /BitsPerComponent 1", upright},
        {"a palette of white and dark blue", sampleRows(false),
         "/ColorSpace [/Indexed /DeviceRGB 1 <101040FFFFFF>] /BitsPerComponent 1", upright,
         Render::halftoned},
    };
    // GraphicsMagick's way: a palette of 8-bit indices, coded with RunLength.
    std::string indices;
    for (char byte : sampleRows(true)) {
        // One byte for each pixel, leftmost bit first: 0xA0 gives 2, 0, 2, 0, 0, 0, 0, 0. Index 2
        // is black and 0 is white in the palette below; the grey at index 1 is not used by any
        // pixel.
        for (int bit = 7; bit >= 0; --bit) indices += (byte >> bit) & 1 ? '\x02' : '\x00';
    }
    const oracle::Image& pixels = source().oracle.image;
    std::string trimmed;
    // `indices` has rows rounded up to whole bytes of pixels, while 8-bit PDF rows are exactly as
    // long as the width. For 2550 pixels, 2552 indices come from each row and the last two are
    // dropped. Left in, they would shift every following row.
    const std::size_t padded = ((static_cast<std::size_t>(pixels.width) + 7) / 8) * 8;
    for (int32_t y = 0; y < pixels.height; ++y)
        trimmed += indices.substr(static_cast<std::size_t>(y) * padded,
                                  static_cast<std::size_t>(pixels.width));
    const MadeImage palette8 = {"8-bit indices into a palette", trimmed,
                                "/ColorSpace [/Indexed /DeviceRGB 2 <FFFFFF808080000000>] "
                                "/BitsPerComponent 8",
                                upright};
    for (const MadeImage& image : images) {
        SCOPED_TRACE(image.name);
        const std::string pdf = folder.path("made.pdf");
        writeMadePdf(image, pdf);
        expectAsMutoolShowsIt(folder, pdf, true, image.render);
    }
    SCOPED_TRACE(palette8.name);
    writeMadePdf(palette8, folder.path("made.pdf"));
    expectAsMutoolShowsIt(folder, folder.path("made.pdf"));
}

// What a page of JBIG2 code is made with: Group 4 code of the source as an MMR region.
struct Jbig2Case {
    const char* name;
    test_support::Jbig2PdfChoices choices;
};

// Always writes to jbig2.pdf, so a caller that needs two of these at once must copy the first away
// before making the second.
std::string writeJbig2Pdf(const test_support::TempFolder& folder, const Jbig2Case& made) {
    const oracle::Image& image = source().oracle.image;
    const std::string pdf = folder.path("jbig2.pdf");
    const std::string bytes =
        test_support::jbig2Pdf(image.pixels.data(), image.stride, image.width, image.height,
                               source().page.xDpi, made.choices);
    test_support::writeWholeFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return pdf;
}

// Returns the reader's result, and sets `page` just when that is CALS_OK. The page comes back as
// the reader left it, neither decoded nor turned here, so that a test can look at its coding and
// its losses.
int readWithSalvage(const std::string& pdf, bool salvage, Page& page, std::string& message) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(pdf));
    cals::exports::PdfReading reading;
    reading.salvage = salvage;
    std::vector<Page> pages;
    const int result = cals::exports::readPdfPages(bytes, reading, pages, message);
    if (result == CALS_OK) page = pages.at(0);
    return result;
}

TEST(PdfInput, ReadsJbig2Images) {
    test_support::TempFolder folder;
    // The first case keeps the default choices, and each of the others changes one, so a failure
    // points at one feature of the code.
    std::vector<Jbig2Case> cases(5);
    cases[0].name = "an MMR generic region";
    cases[1].name = "behind an empty /JBIG2Globals";
    cases[1].choices.emptyGlobals = true;
    cases[2].name = "/Decode [1 0] over the inverse code";
    cases[2].choices.decodeSwapped = true;
    cases[3].name = "a lossless region";
    cases[3].choices.lossless = true;
    cases[4].name = "segment headers with references and four-byte pages";
    cases[4].choices.wideHeaders = true;
    for (const Jbig2Case& made : cases) {
        SCOPED_TRACE(made.name);
        expectAsMutoolShowsIt(folder, writeJbig2Pdf(folder, made));
    }
}

// Data that asks for another page than the image's, or that does not decode, is refused before
// anything is kept, with what was wrong with it.
TEST(PdfInput, RefusesJbig2DataThatIsNotTheImageSaysWhy) {
    test_support::TempFolder folder;
    const oracle::Image& image = source().oracle.image;
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    // `message` is the start of the reason, after the words that name the page and the image. It
    // stops where the text goes on with numbers or a library's own wording.
    struct Refusal {
        Jbig2Case made;
        int result;
        std::string message;
    };
    std::vector<Refusal> refusals(5);
    refusals[0] = {{"a page of more pixels than the limit", {}},
                   CALS_E_IMAGE_TOO_LARGE,
                   "JBIG2 data of a 60000 x 60000 page, more pixels than the pixel limit allows"};
    // Just the size that the JBIG2 page claims is changed; the image dictionary keeps the real
    // one. 60000 x 60000 is 3,600,000,000 pixels.
    refusals[0].made.choices.claimedWidth = refusals[0].made.choices.claimedHeight = 60000;
    refusals[1] = {{"a page of another size", {}},
                   CALS_E_BAD_FORMAT,
                   "JBIG2 data of a " + std::to_string(image.width + 8) + " x " +
                       std::to_string(image.height) + " page in an image of " + size};
    // Eight pixels wider than the image and within the limit, so the mismatch itself has to be
    // what is refused.
    refusals[1].made.choices.claimedWidth = static_cast<uint32_t>(image.width + 8);
    refusals[2] = {{"a region cut short", {}}, CALS_E_BAD_FORMAT, "JBIG2 data with segment 1 of "};
    refusals[2].made.choices.cutFromEnd = 40;
    refusals[3] = {{"a region of damaged code", {}},
                   CALS_E_BAD_FORMAT,
                   "JBIG2 data whose segment 301 holds MMR code that breaks at row "};
    refusals[3].made.choices.damagedCode = true;
    // With wide headers the region is segment 301, where the plain form has segment 1. The
    // expected message thus checks that the longer header was read correctly.
    refusals[3].made.choices.wideHeaders = true;
    refusals[4] = {{"a page information segment cut short", {}},
                   CALS_E_BAD_FORMAT,
                   "JBIG2 data that does not decode (jbig2dec: "};
    refusals[4].made.choices.shortPageInformation = true;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.made.name);
        const std::string pdf = writeJbig2Pdf(folder, refusal.made);
        auto bytes = std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(pdf));
        std::vector<Page> pages;
        std::string message;
        EXPECT_EQ(cals::exports::readPdfPages(bytes, {}, pages, message), refusal.result);
        // rfind from position 0 can match just at the start, which makes this a test for a prefix:
        // 0 when the message begins so, npos otherwise.
        EXPECT_EQ(message.rfind("page 1: the page's image: " + refusal.message, 0), 0u) << message;
    }
    // Where jbig2dec gives up, no row is known to be right: a salvage refuses it too, and says so.
    Page page;
    std::string message;
    // The same damage again, this time with salvage on. MMR damage keeps its upper rows under
    // salvage, so this case marks where salvage ends.
    EXPECT_EQ(readWithSalvage(writeJbig2Pdf(folder, refusals[4].made), true, page, message),
              CALS_E_BAD_FORMAT);
    EXPECT_NE(message.find("), of which a salvage keeps nothing: only MMR code shows the row where "
                           "it breaks"),
              std::string::npos)
        << message;
}

// Data that asks for far more decoding than its page can need is refused: from its segments'
// sizes where they show it, from what the decoder allocates where they do not (a region of an
// open length hides those after it from a walk; this kept one is followed by a thousand).
TEST(PdfInput, RefusesJbig2DataThatAsksForMoreDecodingThanItsPage) {
    test_support::TempFolder folder;
    const oracle::Image& image = source().oracle.image;
    Jbig2Case repeated{"the region five times over", {}};
    // One more than the four times the page's pixels that the reader allows.
    repeated.choices.regionCopies = 5;
    // Widened before the multiplication, so that neither this product nor five times it is
    // computed in 32 bits.
    const uint64_t pixels =
        static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    const struct {
        // Just one entry may come from writeJbig2Pdf: the array is filled before the loop reads
        // any file, and a second call would overwrite the first one's PDF.
        std::string pdf;
        std::string message;
    } refusals[] = {
        {writeJbig2Pdf(folder, repeated), "JBIG2 data whose regions hold " +
                                              std::to_string(5 * pixels) +
                                              " pixels, more than 4 "
                                              "times its page's " +
                                              std::to_string(pixels)},
        {std::string(CALS_TEST_DATA_DIR) +
             "/fuzz-regressions/export_readers/jbig2-regions-behind-one-of-open-length.pdf",
         "JBIG2 data that asks for more memory or more decoding than a page of 2000 x 2000 can "
         "need"},
    };
    for (const auto& refusal : refusals) {
        auto bytes =
            std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(refusal.pdf));
        std::vector<Page> pages;
        std::string message;
        EXPECT_EQ(cals::exports::readPdfPages(bytes, {}, pages, message), CALS_E_BAD_FORMAT);
        // The whole message is compared here, since every number in it is known beforehand.
        EXPECT_EQ(message, "page 1: the page's image: " + refusal.message);
    }
}

// Where the image matrix flips or turns the rows, the page records that orientation.
TEST(PdfInput, TakesTheOrientationFromTheImageMatrix) {
    test_support::TempFolder folder;
    const struct {
        const char* matrix;
        // The last two numbers of a matrix move the flipped or turned image back to the page's
        // origin. In "-W 0 0 -H W H" both axes run backwards from (W, H), which is a half turn,
        // recorded as 3. Where W stands in the second place the image's rows run up or down the
        // page, so width and height change places.
        int32_t viewPerspective;
    } cases[] = {{"W 0 0 H 0 0", 0}, {"W 0 0 -H 0 H", 2}, {"-W 0 0 H W 0", 1}, {"-W 0 0 -H W H", 3},
                 {"0 W H 0 0 0", 5}, {"0 -W H 0 0 W", 8}, {"0 W -H 0 H 0", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matrix);
        const std::string pdf = folder.path("turned.pdf");
        // The samples are the same in every case, so the matrix alone decides the result.
        writeMadePdf(
            {"rows", sampleRows(false), "/ColorSpace /DeviceGray /BitsPerComponent 1", c.matrix},
            pdf);
        auto bytes = std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(pdf));
        std::vector<Page> pages;
        std::string message;
        ASSERT_EQ(cals::exports::readPdfPages(bytes, {}, pages, message), CALS_OK) << message;
        // Two checks that need each other: the number shows what the page records, and the pixels
        // below show that turning by that number gives what mutool displays.
        EXPECT_EQ(pages.at(0).viewPerspective, c.viewPerspective);
        std::string unused;
        Page page = readUpright(pdf, unused);
        EXPECT_TRUE(export_test::samePixels(page, renderWithMutool(folder, pdf, page.xDpi)));
    }
}

TEST(PdfInput, RefusesPagesThatAreNoBiLevelImageAndSaysWhatTheyHold) {
    test_support::TempFolder folder;
    const std::string pdf = folder.path("colour.pdf");
    // The 64 bytes are far fewer than a colour image of this size needs. The expected reason is
    // the bit depth all the same, so the dictionary is judged before the length of the data.
    writeMadePdf({"colour", std::string(64, '\x80'), "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                  "W 0 0 H 0 0"},
                 pdf);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(test_support::readWholeFile(pdf));
    std::vector<Page> pages;
    std::string message;
    EXPECT_EQ(cals::exports::readPdfPages(bytes, {}, pages, message), CALS_E_NOT_SUPPORTED);
    EXPECT_EQ(message, "page 1: the page's image: an image of 8 bits per component, not bi-level");
}

// The source's rows coded with Flate, as qpdf codes them.
std::string flateCoded(const std::string& rows) {
    // A chain of pipelines: what is written to `flate` comes out coded in `buffer`. The buffer is
    // declared first because `flate` points to it and must not outlive it.
    Pl_Buffer buffer("coded");
    Pl_Flate flate("flate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(rows.data()), rows.size());
    // Finishing flushes the last block and the check value. Without it the code would lack its
    // end, and the buffer could not be taken.
    flate.finish();
    std::shared_ptr<Buffer> coded = buffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(coded->getBuffer()), coded->getSize());
}

// The source's inverse in Group 4 code: its black is the page's paper.
std::string inverseGroup4Code() {
    // Works on a copy, as the source is shared. Together with /Decode [1 0] in the PDF the two
    // inversions cancel, and the page looks like the source.
    oracle::Image inverse = source().oracle.image;
    for (uint8_t& byte : inverse.pixels) byte = static_cast<uint8_t>(~byte);
    const std::vector<uint8_t> code = oracle::libtiffEncode(inverse);
    return std::string(code.begin(), code.end());
}

// Rounds down, so 5 bytes leave 2. A cut in the middle leaves rows before it to keep and rows
// after it to lose.
std::string firstHalf(const std::string& data) {
    return data.substr(0, data.size() / 2);
}

// Under salvage an image whose data breaks keeps the rows decoded before the break, the same as
// the intact image's, and the rest is white; without it the page is refused as before.
TEST(PdfInput, SalvageKeepsTheRowsBeforeTheDamageOfEveryCoding) {
    test_support::TempFolder folder;
    const std::string columns = std::to_string(source().oracle.image.width);
    const std::string upright = "W 0 0 H 0 0";
    const std::string fax = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode ";
    // The intact image gives the reference picture and the damaged one is read. Which of the three
    // ways below builds the pair depends on `jbig2` and on the name.
    struct Damaged {
        MadeImage intact;
        std::string damagedData;  // empty: a JBIG2 image made with damaged code
        const char* refusal;      // the page's reason without salvage
        // The default suits all cases but the cut Group 4 code, which is reported as data that
        // ended early.
        int result = CALS_E_BAD_FORMAT;
        std::optional<test_support::Jbig2PdfChoices> jbig2 = {};  // a JBIG2 image's damage
    };
    test_support::Jbig2PdfChoices damagedCode;
    damagedCode.damagedCode = true;
    test_support::Jbig2PdfChoices cutCode;
    cutCode.cutFromEnd = 1000;
    const std::string g3 = group3Code(folder, "g3");
    const std::string g3TwoD = group3Code(folder, "g3:2d");
    const std::string g4Inverse = inverseGroup4Code();
    const std::string rows = sampleRows(false);
    const std::string flate = flateCoded(rows);
    const Damaged cases[] = {
        {{"Group 3, one-dimensional, cut", g3,
          fax + "/DecodeParms << /K 0 /Columns " + columns + " >>", upright},
         firstHalf(g3),
         "its Group 3 code does not decode"},
        {{"Group 3, two-dimensional, cut", g3TwoD,
          fax + "/DecodeParms << /K 4 /Columns " + columns + " >>", upright},
         firstHalf(g3TwoD),
         "its Group 3 code does not decode"},
        {{"Group 4 whose black is paper, cut", g4Inverse,
          fax + "/Decode [1 0] /DecodeParms << /K -1 /Columns " + columns + " >>", upright},
         firstHalf(g4Inverse),
         "its Group 4 code does not decode",
         CALS_E_DATA_ENDED_EARLY},
        {{"rows behind Flate, cut", flate,
          "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode", upright},
         firstHalf(flate),
         "its data ends before its last row"},
        {{"rows behind Flate and ASCIIHex, cut", flate, "", upright},
         "",
         "its data ends before its last row"},
        {{"JBIG2, an MMR region of damaged code", "", "", upright},
         "",
         "JBIG2 data whose segment 1 holds MMR code that breaks at row ",
         CALS_E_BAD_FORMAT,
         damagedCode},
        {{"JBIG2, an MMR region cut short", "", "", upright},
         "",
         "JBIG2 data with segment 1 of ",
         CALS_E_BAD_FORMAT,
         cutCode},
    };
    for (const Damaged& each : cases) {
        SCOPED_TRACE(each.intact.name);
        const std::string intact = folder.path("intact.pdf");
        const std::string damaged = folder.path("damaged.pdf");
        // Chosen by the word in the case's name, so renaming that case would send it down the
        // ordinary branch with an empty dictionary.
        const bool hex = std::string(each.intact.name).find("ASCIIHex") != std::string::npos;
        if (each.jbig2) {
            // Copied away at once, because the next call writes to the same jbig2.pdf.
            ASSERT_EQ(run("cp " + writeJbig2Pdf(folder, {"intact", {}}) + " " + intact), 0);
            ASSERT_EQ(run("cp " + writeJbig2Pdf(folder, {"damaged", *each.jbig2}) + " " + damaged),
                      0);
        } else if (hex) {
            // Two filters, each one of qpdf's: the hex digits of the first half of the code.
            std::string digits;
            // Unsigned, because a negative char would give a negative index after the shift. High
            // digit first: 0x9C becomes "9C".
            for (unsigned char byte : firstHalf(flate)) {
                static const char hexDigits[] = "0123456789ABCDEF";
                digits += hexDigits[byte >> 4];
                digits += hexDigits[byte & 15];
            }
            writeMadePdf(
                {"", flate, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                 upright},
                intact);
            // The > ends the hex data properly, so the break lies in the Flate code and not in the
            // outer filter. The filters are listed in the order of decoding.
            writeMadePdf({"", digits + ">",
                          "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/ASCIIHexDecode "
                          "/FlateDecode]",
                          upright},
                         damaged);
        } else {
            writeMadePdf(each.intact, intact);
            // The dictionary stays that of the intact image; just the data is shorter.
            MadeImage cut = each.intact;
            cut.data = each.damagedData;
            writeMadePdf(cut, damaged);
        }
        Page page;
        std::string message;
        // First without salvage: the same file that is read below must be refused, with its own
        // reason.
        EXPECT_EQ(readWithSalvage(damaged, false, page, message), each.result);
        EXPECT_EQ(message.rfind(std::string("page 1: the page's image: ") + each.refusal, 0), 0u)
            << message;

        ASSERT_EQ(readWithSalvage(damaged, true, page, message), CALS_OK) << message;
        // Renders the intact PDF, so what mutool makes of damaged data plays no part.
        const oracle::Image rendered = renderWithMutool(folder, intact, source().page.xDpi);
        const int32_t kept = page.losses.rowsKept;
        EXPECT_TRUE(page.losses.damaged);
        // At least one row kept and one lost. At either end the comparison below would show
        // nothing about where salvage stops.
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, page.height);
        // Rows are counted from 1 in the text, so the first lost one is kept + 1. With 1100 of
        // 3300 kept, the data breaks at row 1101, rows 1101 to 3300 are white, and 110000 / 3300
        // is cut to 33%.
        EXPECT_EQ(page.losses.description, "the data breaks at row " + std::to_string(kept + 1) +
                                               " of " + std::to_string(page.height) + ": rows " +
                                               std::to_string(kept + 1) + " to " +
                                               std::to_string(page.height) + " are white (kept " +
                                               std::to_string(kept * 100 / page.height) + "%)");
        // A salvaged page arrives as pixels and not as code, since its code is broken. The pixels
        // can be compared without decodePage.
        ASSERT_EQ(page.coding, PageCoding::pixels);
        ASSERT_EQ(page.width, rendered.width);
        ASSERT_EQ(page.height, rendered.height);
        oracle::Image expected = rendered;
        // Blanks the reference from row `kept` on, counted from 0, to the end; 0 is white here.
        // Rows above stay as mutool drew them, so one wrong row among those kept fails the test.
        std::fill(expected.pixels.begin() + static_cast<std::ptrdiff_t>(expected.stride) * kept,
                  expected.pixels.end(), uint8_t{0});
        EXPECT_TRUE(export_test::samePixels(page, expected));
    }
    // Flate data damaged inside, not cut short (its check value fails): qpdf inflates it to the
    // end without a word, and the rows past the damage are wrong, so it is refused, salvaged or
    // not.
    std::string damagedFlate = flate;
    // Sixteen bytes in the middle become zero and the length stays the same, so the data does not
    // end early and just its content is wrong.
    std::fill(damagedFlate.begin() + static_cast<std::ptrdiff_t>(flate.size() / 2),
              damagedFlate.begin() + static_cast<std::ptrdiff_t>(flate.size() / 2 + 16), '\0');
    writeMadePdf({"", damagedFlate,
                  "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode", upright},
                 folder.path("damaged.pdf"));
    // Both settings must give the same result and the same reason.
    for (bool salvage : {false, true}) {
        Page page;
        std::string message;
        EXPECT_EQ(readWithSalvage(folder.path("damaged.pdf"), salvage, page, message),
                  CALS_E_BAD_FORMAT);
        EXPECT_EQ(message.rfind("page 1: the page's image: Flate data damaged inside (zlib: ", 0),
                  0u)
            << message;
    }
}

}  // namespace
