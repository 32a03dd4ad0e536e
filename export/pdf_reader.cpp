#include "export/pdf_reader.h"

#include <calsfilter/calsfilter.h>

#include <cmath>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "export/pdf_image.h"
#include "export/pdf_metadata.h"
#include "export/pdf_stream_data.h"
#include "export/record_text.h"

namespace cals::exports {

namespace {

using Object = QPDFObjectHandle;

// Where the content stream draws its image: the matrix in force at the first Do, as q, Q and
// cm set it.
class ImagePlacement : public QPDFObjectHandle::ParserCallbacks {
  public:
    bool found = false;
    QPDFMatrix matrix;

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            if (object.isNumber()) numbers_.push_back(object.getNumericValue());
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") saved_.push_back(current_);
        if (op == "Q" && !saved_.empty()) {
            current_ = saved_.back();
            saved_.pop_back();
        }
        if (op == "cm" && numbers_.size() >= 6) {
            const double* n = numbers_.data() + numbers_.size() - 6;
            current_.concat(QPDFMatrix(n[0], n[1], n[2], n[3], n[4], n[5]));
        }
        if (op == "Do" && !found) {
            found = true;
            matrix = current_;
            terminateParsing();
        }
        numbers_.clear();
    }
    void handleEOF() override {}

  private:
    std::vector<double> numbers_;
    QPDFMatrix current_;
    std::vector<QPDFMatrix> saved_;
};

// The most of a page's content streams that placing its image reads: a few bytes may inflate to
// gigabytes (Flate behind Flate multiplies), and the image is drawn long before such a length.
constexpr std::size_t contentsLimit = std::size_t{16} << 20;

// The page's content streams decoded, one after the other, no further than contentsLimit.
std::string boundedContents(QPDFPageObjectHelper& helper) {
    std::vector<Object> streams;
    Object contents = helper.getObjectHandle().getKey("/Contents");
    if (contents.isStream()) streams.push_back(contents);
    if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) {
            Object item = contents.getArrayItem(i);
            if (item.isStream()) streams.push_back(item);
        }
    }
    std::string text;
    for (Object& stream : streams) {
        if (text.size() >= contentsLimit) break;
        std::vector<uint8_t> data;
        readStreamData(stream, qpdf_dl_generalized, contentsLimit - text.size(), data);
        text.append(data.begin(), data.end());
        text += '\n';  // the streams of an array read as one, parted by white space
    }
    return text;
}

// Where the page draws its image, from its content streams as far as they are read.
ImagePlacement placementOf(QPDFPageObjectHelper& helper) {
    ImagePlacement placement;
    QPDF* pdf = helper.getObjectHandle().getOwningQPDF();
    if (pdf == nullptr) return placement;
    Object bounded = QPDFObjectHandle::newStream(pdf, boundedContents(helper));
    QPDFObjectHandle::parseContentStream(bounded, &placement);
    return placement;
}

// Degrees counter-clockwise of the axis a vector runs nearest to: 0, 90, 180 or 270.
int32_t axisOf(double x, double y) {
    if (std::fabs(x) >= std::fabs(y)) return x >= 0 ? 0 : 180;
    return y >= 0 ? 90 : 270;
}

// The page's orientation: where the stored rows' pel path and line progression run once the
// viewer has turned the page by /Rotate (clockwise), as a CALS orientation names them.
int32_t viewPerspectiveOf(const QPDFMatrix& m, int rotate) {
    const double turn = -(((rotate % 360) + 360) % 360) * std::acos(-1.0) / 180;
    auto turned = [turn](double x, double y, double& tx, double& ty) {
        tx = x * std::cos(turn) - y * std::sin(turn);
        ty = x * std::sin(turn) + y * std::cos(turn);
    };
    double pelX = 0, pelY = 0, lineX = 0, lineY = 0;
    turned(m.a, m.b, pelX, pelY);
    turned(-m.c, -m.d, lineX, lineY);  // image rows run against the image's y axis
    const int32_t rotation = axisOf(pelX, pelY);
    const int32_t direction = (axisOf(lineX, lineY) - rotation + 360) % 360;
    for (int32_t view = 0; view <= 8; ++view) {
        cals_orientation facts{};
        if (cals_orientation_of(view, &facts) == CALS_OK && facts.rotation == rotation &&
            facts.direction == direction)
            return view;
    }
    return 0;
}

// 2550 pixels across 612 points give 2550 * 72 / 612 = 300. The negated test also catches NaN.
int32_t dotsPerInch(int32_t pixels, double points) {
    if (!(points > 0)) return 0;
    return static_cast<int32_t>(std::lround(pixels * 72.0 / points));
}

// A page whose content could not be followed: its image is taken to cover it.
void resolutionFromMediaBox(QPDFPageObjectHelper& helper, Page& page) {
    Object box = helper.getMediaBox();
    if (!box.isArray() || box.getArrayNItems() != 4) return;
    const double width =
        box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue();
    const double height =
        box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue();
    page.xDpi = dotsPerInch(page.width, std::fabs(width));
    page.yDpi = dotsPerInch(page.height, std::fabs(height));
}

std::string whatThePageHolds(std::size_t images) {
    if (images == 0) return "no image (text or drawing only)";
    return std::to_string(images) + " images";
}

// The page's image XObjects, image masks among them.
std::vector<Object> imagesOf(QPDFPageObjectHelper& helper) {
    std::vector<Object> images;
    Object resources = helper.getAttribute("/Resources", false);
    Object xobjects = resources.isDictionary() ? resources.getKey("/XObject") : Object();
    if (!xobjects.isDictionary()) return images;
    for (const std::string& key : xobjects.getKeys()) {
        Object xobject = xobjects.getKey(key);
        if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
            images.push_back(xobject);
        }
    }
    return images;
}

int readPage(QPDFPageObjectHelper& helper, const PdfReading& reading, Page& page,
             std::string& message) {
    std::vector<Object> images = imagesOf(helper);
    if (images.size() != 1) {
        message = "the page holds " + whatThePageHolds(images.size()) + ", not one bi-level image";
        return CALS_E_NOT_SUPPORTED;
    }
    std::string why;
    int result = readPdfImage(images.front(), reading, page, why);
    if (result != CALS_OK) {
        message = "the page's image: " + why;
        return result;
    }
    const ImagePlacement placement = placementOf(helper);
    const QPDFMatrix& m = placement.matrix;
    if (placement.found) {
        page.xDpi = dotsPerInch(page.width, std::hypot(m.a, m.b));
        page.yDpi = dotsPerInch(page.height, std::hypot(m.c, m.d));
    } else {
        resolutionFromMediaBox(helper, page);
    }
    Object rotate = helper.getAttribute("/Rotate", false);
    page.viewPerspective = viewPerspectiveOf(placement.found ? m : QPDFMatrix(),
                                             rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
    return CALS_OK;
}

// getKeys returns a sorted set, so the records come out in the order of their keys, not in that of
// the original file.
std::vector<Record> recordsOf(QPDF& pdf) {
    std::vector<Record> records;
    Object info = pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return records;
    for (const std::string& key : info.getKeys()) {
        const std::string prefix = infoKeyOf("");
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string keyword = key.substr(prefix.size());
        Object value = info.getKey(key);
        if (isDocumentRecord(keyword) && value.isString()) {
            records.push_back(Record{keyword, value.getUTF8Value()});
        }
    }
    return records;
}

}  // namespace

int readPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                 const PdfReading& reading, std::vector<Page>& pages, std::string& message) {
    pages.clear();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("input", reinterpret_cast<const char*>(bytes->data()), bytes->size());
        const std::vector<Record> records = recordsOf(pdf);
        for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(pdf).getAllPages()) {
            Page page;
            int result = readPage(helper, reading, page, message);
            if (result != CALS_OK) {
                message = "page " + std::to_string(pages.size() + 1) + ": " + message;
                return result;
            }
            page.records = records;
            pages.push_back(std::move(page));
        }
    } catch (const std::exception& failure) {
        message = std::string("qpdf: ") + failure.what();
        return CALS_E_BAD_FORMAT;
    }
    return pages.empty() ? CALS_E_BAD_FORMAT : CALS_OK;
}

}  // namespace cals::exports
