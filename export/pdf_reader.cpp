#include "export/pdf_reader.h"

#include <calsfilter/calsfilter.h>

#include <cmath>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "export/pdf_metadata.h"
#include "export/record_text.h"

namespace cals::exports {

namespace {

using Object = QPDFObjectHandle;

int integerOf(Object dictionary, const char* key, int fallback) {
    if (!dictionary.isDictionary()) return fallback;
    Object value = dictionary.getKey(key);
    return value.isInteger() ? value.getIntValueAsInt() : fallback;
}

bool isGroup4Image(Object image, int32_t& width, int32_t& height) {
    Object dictionary = image.getDict();
    Object filter = dictionary.getKey("/Filter");
    Object parameters = dictionary.getKey("/DecodeParms");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    if (parameters.isArray() && parameters.getArrayNItems() == 1) {
        parameters = parameters.getArrayItem(0);
    }
    if (!filter.isNameAndEquals("/CCITTFaxDecode")) return false;
    width = integerOf(dictionary, "/Width", 0);
    height = integerOf(dictionary, "/Height", 0);
    Object blackIs1 = parameters.isDictionary() ? parameters.getKey("/BlackIs1") : Object();
    const bool inverted = blackIs1.isBool() && blackIs1.getBoolValue();
    return width > 0 && height > 0 && integerOf(parameters, "/K", 0) < 0 &&
           integerOf(parameters, "/Columns", 1728) == width &&
           integerOf(dictionary, "/BitsPerComponent", 1) == 1 && !inverted &&
           !dictionary.hasKey("/Decode") && !dictionary.hasKey("/SMask");
}

int32_t dotsPerInch(int32_t pixels, double points) {
    if (!(points > 0)) return 0;
    return static_cast<int32_t>(std::lround(pixels * 72.0 / points));
}

int32_t viewPerspectiveOfRotate(int rotate) {
    switch (((rotate % 360) + 360) % 360) {
        case 90:
            return 8;
        case 180:
            return 3;
        case 270:
            return 4;
        default:
            return 0;
    }
}

int readPage(QPDFPageObjectHelper& helper, Page& page) {
    std::map<std::string, Object> images = helper.getImages();
    if (images.size() != 1) return CALS_E_NOT_SUPPORTED;
    Object image = images.begin()->second;
    if (!isGroup4Image(image, page.width, page.height)) return CALS_E_NOT_SUPPORTED;
    Object box = helper.getMediaBox();
    if (box.isArray() && box.getArrayNItems() == 4) {
        const double width =
            box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue();
        const double height =
            box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue();
        page.xDpi = dotsPerInch(page.width, std::fabs(width));
        page.yDpi = dotsPerInch(page.height, std::fabs(height));
    }
    Object rotate = helper.getAttribute("/Rotate", false);
    page.viewPerspective =
        viewPerspectiveOfRotate(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
    std::shared_ptr<Buffer> data = image.getRawStreamData();
    page.coding = PageCoding::stream;
    page.pieces = {CodedPiece{data->getBuffer(), data->getSize(), false}};
    page.codedBytesOwner = data;
    return CALS_OK;
}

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

int readPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes, std::vector<Page>& pages,
                 std::string& message) {
    pages.clear();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("input", reinterpret_cast<const char*>(bytes->data()), bytes->size());
        const std::vector<Record> records = recordsOf(pdf);
        for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(pdf).getAllPages()) {
            Page page;
            int result = readPage(helper, page);
            if (result != CALS_OK) {
                message = "a PDF page that is not one Group 4 image";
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
