/*
 * Builds a PDF in memory from pages that are each coded as one Group 4 stream. writePdf checks the
 * pages, has pageOf and imageOf make their objects, then adds the information dictionary and the
 * XMP metadata from one set of dates, and for PDF/A the gray output intent, before QPDFWriter
 * writes it all to a string. The coded bytes are borrowed from the caller's pages, so these must
 * not change until write() returns.
 */
#include "export/pdf_writer.h"

#include <calsfilter/calsfilter.h>

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "export/gray_profile.h"
#include "export/orientations.h"
#include "export/pdf_metadata.h"
#include "export/record_text.h"

namespace cals::exports {

namespace {

using Object = QPDFObjectHandle;

// Fixed notation is used because PDF numbers have no exponent form. 612.0000 loses its zeros and
// then its point; the point stops the first loop, so the zeros of 600 are kept.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result;
}

// The page must have passed writable, since the first piece is taken as the whole image.
Object imageOf(QPDF& pdf, const Page& page) {
    const CodedPiece& stream = page.pieces.front();
    Object parameters = Object::newDictionary();
    parameters.replaceKey("/K", Object::newInteger(-1));
    parameters.replaceKey("/Columns", Object::newInteger(page.width));
    parameters.replaceKey("/Rows", Object::newInteger(page.height));
    // Our code has white runs for 0 bits of a min-is-white page: the filter's default
    // (BlackIs1 false) gives 0 for black, which DeviceGray shows black.
    parameters.replaceKey("/BlackIs1", Object::newBool(false));
    Object image = pdf.newStream();
    Object dictionary = image.getDict();
    dictionary.replaceKey("/Type", Object::newName("/XObject"));
    dictionary.replaceKey("/Subtype", Object::newName("/Image"));
    dictionary.replaceKey("/Width", Object::newInteger(page.width));
    dictionary.replaceKey("/Height", Object::newInteger(page.height));
    dictionary.replaceKey("/ColorSpace", Object::newName("/DeviceGray"));
    dictionary.replaceKey("/BitsPerComponent", Object::newInteger(1));
    // The page's bytes stay alive until the file is written; qpdf reads them from where they are.
    auto data = std::make_shared<Buffer>(const_cast<unsigned char*>(stream.data), stream.size);
    // The bytes are already coded, so the filter and its parameters only tell a viewer how to
    // decode them. /Columns has to equal /Width, which the PDF reader checks when it reads the
    // file back.
    image.replaceStreamData(data, Object::newName("/CCITTFaxDecode"), parameters);
    return image;
}

Object pageOf(QPDF& pdf, const Page& page) {
    // A missing resolution is taken from the other axis, or from defaultPdfDpi when both are
    // missing. 2550 columns at 300 dpi make 612 points, from which the PDF reader gets 300 again.
    const int32_t xDpi = page.xDpi > 0 ? page.xDpi : (page.yDpi > 0 ? page.yDpi : defaultPdfDpi);
    const int32_t yDpi = page.yDpi > 0 ? page.yDpi : xDpi;
    const double width = page.width * 72.0 / xDpi;
    const double height = page.height * 72.0 / yDpi;
    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", imageOf(pdf, page));
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    // An image is drawn in the unit square, so this matrix stretches it over the whole MediaBox.
    const std::string drawing =
        "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
    Object result = Object::newDictionary();
    result.replaceKey("/Type", Object::newName("/Page"));
    result.replaceKey("/MediaBox", Object::newArray(Object::Rectangle(0, 0, width, height)));
    result.replaceKey("/Resources", resources);
    result.replaceKey("/Contents", pdf.newStream(drawing));
    // The pixels stay as they are stored and the viewer does the turning; an upright page gets no
    // /Rotate.
    const int32_t turn = clockwiseTurnOf(page.viewPerspective);
    if (turn > 0) result.replaceKey("/Rotate", Object::newInteger(turn));
    return pdf.makeIndirectObject(result);
}

// The records come from the first page alone, so `pages` must not be empty. A keyword that occurs
// twice keeps its later value, because replaceKey overwrites.
void addInformation(QPDF& pdf, const std::vector<Page>& pages, const PdfSettings& settings,
                    const PdfDates& dates) {
    Object info = Object::newDictionary();
    info.replaceKey("/Producer", Object::newUnicodeString(settings.producer));
    info.replaceKey("/CreationDate", Object::newString(dates.info));
    info.replaceKey("/ModDate", Object::newString(dates.info));
    for (const Record& record : pages.front().records) {
        if (isDocumentRecord(record.keyword)) {
            info.replaceKey(infoKeyOf(record.keyword), Object::newUnicodeString(record.value));
        }
    }
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

// Takes the same producer, dates and first-page records as addInformation, since PDF/A wants the
// two places to agree.
void addMetadata(QPDF& pdf, const std::vector<Page>& pages, const PdfSettings& settings,
                 const PdfDates& dates) {
    Object metadata =
        pdf.newStream(xmpPacket(settings.producer, dates, pages.front().records, settings.pdfa));
    metadata.getDict().replaceKey("/Type", Object::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", Object::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", metadata);
}

// DeviceGray by itself does not say how its grays should look; PDF/A accepts it when an output
// profile settles that.
void addOutputIntent(QPDF& pdf) {
    // The size is passed explicitly because a binary profile can contain zero bytes, which would
    // end a C string early.
    Object profile =
        pdf.newStream(std::string(reinterpret_cast<const char*>(grayProfile), grayProfileSize));
    profile.getDict().replaceKey("/N", Object::newInteger(1));
    Object intent = Object::newDictionary();
    intent.replaceKey("/Type", Object::newName("/OutputIntent"));
    intent.replaceKey("/S", Object::newName("/GTS_PDFA1"));
    intent.replaceKey("/OutputConditionIdentifier", Object::newString("Gray"));
    intent.replaceKey("/Info", Object::newString("Gray (icc-profiles-free)"));
    intent.replaceKey("/DestOutputProfile", profile);
    Object intents = Object::newArray();
    intents.appendItem(pdf.makeIndirectObject(intent));
    pdf.getRoot().replaceKey("/OutputIntents", intents);
}

// A negative turn stands for a view that /Rotate cannot express, so such a page is refused rather
// than shown the wrong way round.
bool writable(const Page& page) {
    return page.coding == PageCoding::stream && page.pieces.size() == 1 &&
           clockwiseTurnOf(page.viewPerspective) >= 0 && page.width > 0 && page.height > 0;
}

}  // namespace

// The pages are all checked before anything is built. `file` is assigned only after write() has
// finished, so a failure inside qpdf leaves its contents as they were.
int writePdf(const std::vector<Page>& pages, const PdfSettings& settings,
             std::vector<uint8_t>& file, std::string& message) {
    if (pages.empty()) return CALS_E_INVALID_ARGUMENT;
    for (const Page& page : pages) {
        if (!writable(page)) return CALS_E_BAD_ARGUMENTS;
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        // The false argument appends each page after the ones before it, which keeps the order of
        // `pages`.
        for (const Page& page : pages) document.addPage(pageOf(pdf, page), false);
        const PdfDates dates = pdfDatesOf(settings.created);
        addInformation(pdf, pages, settings, dates);
        addMetadata(pdf, pages, settings, dates);
        if (settings.pdfa) addOutputIntent(pdf);

        std::string output;
        Pl_String sink("pdf", nullptr, output);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&sink);
        writer.setMinimumPDFVersion(settings.pdfa ? "1.7" : "1.5");
        // The file ID is computed from the content instead of the clock and chance, so the same
        // pages and settings, `created` included, give the same bytes with the same qpdf.
        writer.setDeterministicID(true);
        writer.write();
        file.assign(output.begin(), output.end());
    } catch (const std::exception& failure) {
        message = std::string("qpdf: ") + failure.what();
        return CALS_E_WRITE_FAILED;
    }
    return CALS_OK;
}

}  // namespace cals::exports
