#include "export/pdf_image.h"

#include <calsfilter/calsfilter.h>
#include <qpdf/Constants.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <vector>

#include "codec/g4codec.h"
#include "export/flate_damage.h"
#include "export/jbig2_decoding.h"
#include "export/page_coding.h"
#include "export/page_losses.h"
#include "export/pdf_stream_data.h"
#include "export/tiff_memory.h"
#include "export/tiff_reader.h"

namespace cals::exports {

namespace {

using Object = QPDFObjectHandle;

// Which sample values put ink on the page: 1-bit images have two, palettes up to 256.
struct Ink {
    bool ofZero = true;
    bool ofOne = false;
    int bits = 1;
    std::vector<bool> ofIndex;  // palettes of more than 1 bit a sample
};

Object onlyItem(Object value) {
    return value.isArray() && value.getArrayNItems() == 1 ? value.getArrayItem(0) : value;
}

int integerOf(Object dictionary, const char* key, int fallback) {
    if (!dictionary.isDictionary()) return fallback;
    Object value = dictionary.getKey(key);
    return value.isInteger() ? value.getIntValueAsInt() : fallback;
}

bool boolOf(Object dictionary, const char* key) {
    if (!dictionary.isDictionary()) return false;
    Object value = dictionary.getKey(key);
    return value.isBool() && value.getBoolValue();
}

// A /Decode of [1 0] swaps the two sample values.
bool decodeSwaps(Object dictionary) {
    Object decode = dictionary.getKey("/Decode");
    return decode.isArray() && decode.getArrayNItems() == 2 && decode.getArrayItem(0).isNumber() &&
           decode.getArrayItem(0).getNumericValue() > decode.getArrayItem(1).getNumericValue();
}

std::string nameOf(Object value) {
    if (value.isName()) return value.getName();
    if (value.isArray() && value.getArrayNItems() > 0 && value.getArrayItem(0).isName()) {
        return value.getArrayItem(0).getName();
    }
    return "an unnamed colour space";
}

// Gray level (0 black, 255 white) of one palette entry in its base colour space.
bool paletteLevel(Object base, const std::string& lookup, int index, uint8_t& level) {
    const std::string space = nameOf(base);
    int components = 0;
    if (space == "/DeviceGray" || space == "/CalGray" || space == "/G") components = 1;
    if (space == "/DeviceRGB" || space == "/CalRGB" || space == "/RGB") components = 3;
    if (space == "/DeviceCMYK" || space == "/CMYK") components = 4;
    if (space == "/ICCBased" && base.isArray() && base.getArrayNItems() == 2) {
        components = integerOf(base.getArrayItem(1).getDict(), "/N", 0);
    }
    const std::size_t at = static_cast<std::size_t>(index) * static_cast<std::size_t>(components);
    if (components == 0 || lookup.size() < at + static_cast<std::size_t>(components)) return false;
    auto value = [&](int i) {
        return static_cast<uint8_t>(lookup[at + static_cast<std::size_t>(i)]);
    };
    if (components == 1) {
        level = value(0);
    } else if (components == 3) {
        level = static_cast<uint8_t>((299 * value(0) + 587 * value(1) + 114 * value(2)) / 1000);
    } else if (components == 4) {
        const int dark = (299 * value(0) + 587 * value(1) + 114 * value(2)) / 1000 + value(3);
        level = static_cast<uint8_t>(255 - (dark > 255 ? 255 : dark));
    } else {
        return false;
    }
    return true;
}

// Ink through the one rule that turns gray levels into black and white.
bool isInk(uint8_t level) {
    uint8_t packed = 0;
    cals_threshold(&level, 1, 1, 1, 0, &packed, 1);
    return (packed & 0x80) != 0;
}

// A palette's entries are ink or paper by their gray level; an index beyond the palette is
// paper. A 1-bit palette may be swapped by /Decode.
bool paletteInk(Object space, int bits, bool swapped, Ink& ink, std::string& message) {
    Object lookup = space.getArrayItem(3);
    std::string table;
    if (lookup.isString()) table = lookup.getStringValue();
    if (lookup.isStream()) {
        // No palette has more than 256 entries of 4 components.
        std::vector<uint8_t> data;
        const StreamRead read = readStreamData(lookup, qpdf_dl_specialized, 256 * 4, data);
        if (read == StreamRead::broken || read == StreamRead::unfiltered) {
            message = "a palette image whose palette cannot be decoded";
            return false;
        }
        table.assign(data.begin(), data.end());
    }
    const int highest =
        space.getArrayItem(2).isInteger() ? space.getArrayItem(2).getIntValueAsInt() : -1;
    ink.bits = bits;
    ink.ofIndex.assign(std::size_t{1} << bits, false);
    for (int index = 0; index <= highest && index < (1 << bits); ++index) {
        uint8_t level = 0;
        if (!paletteLevel(space.getArrayItem(1), table, index, level)) {
            message = "a palette image whose palette cannot be read";
            return false;
        }
        ink.ofIndex[static_cast<std::size_t>(index)] = isInk(level);
    }
    if (bits == 1) {
        ink.ofZero = ink.ofIndex[swapped ? 1 : 0];
        ink.ofOne = ink.ofIndex[swapped ? 0 : 1];
    } else if (swapped) {
        message = "a palette image of " + std::to_string(bits) + " bits with its indices decoded";
        return false;
    }
    return true;
}

// Gray levels of more than 1 bit, as producers write bi-level pages too, through the one
// threshold rule.
bool grayInk(int bits, bool swapped, Ink& ink) {
    const int highest = (1 << bits) - 1;
    ink.bits = bits;
    ink.ofIndex.assign(static_cast<std::size_t>(highest) + 1, false);
    for (int sample = 0; sample <= highest; ++sample) {
        const int value = swapped ? highest - sample : sample;
        ink.ofIndex[static_cast<std::size_t>(sample)] =
            isInk(static_cast<uint8_t>(value * 255 / highest));
    }
    return true;
}

bool inkOf(Object dictionary, Ink& ink, std::string& message) {
    const bool swapped = decodeSwaps(dictionary);
    if (boolOf(dictionary, "/ImageMask")) {
        // A mask paints where its sample is 0 (1 when swapped), in the fill colour: black.
        ink.ofZero = !swapped;
        ink.ofOne = swapped;
        return true;
    }
    const int bits = integerOf(dictionary, "/BitsPerComponent", 0);
    Object space = onlyItem(dictionary.getKey("/ColorSpace"));
    const std::string name = nameOf(space);
    if ((name == "/Indexed" || name == "/I") && space.isArray() && space.getArrayNItems() == 4 &&
        (bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
        return paletteInk(space, bits, swapped, ink, message);
    }
    const bool gray = name == "/DeviceGray" || name == "/CalGray" || name == "/G";
    if (gray && (bits == 2 || bits == 4 || bits == 8)) return grayInk(bits, swapped, ink);
    if (bits != 1) {
        message = "an image of " + std::to_string(bits) + " bits per component, not bi-level";
        return false;
    }
    if (gray) {
        ink.ofZero = !swapped;
        ink.ofOne = swapped;
        return true;
    }
    message = "a 1-bit image in " + name.substr(name.empty() ? 0 : 1) + ", not gray";
    return false;
}

uint64_t pixelLimitOf(uint64_t maxPixels) {
    return maxPixels != 0 ? maxPixels : CALS_DEFAULT_MAX_PIXELS;
}

int allocatePixels(Page& page, uint64_t maxPixels, std::string& message) {
    const uint64_t pixels = static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height);
    if (pixels > pixelLimitOf(maxPixels)) {
        message = "an image of more pixels than the pixel limit allows";
        return CALS_E_IMAGE_TOO_LARGE;
    }
    page.stride = ((static_cast<std::size_t>(page.width) + 31) / 32) * 4;
    page.pixels.assign(page.stride * static_cast<std::size_t>(page.height), 0);
    page.coding = PageCoding::pixels;
    return CALS_OK;
}

// Pixels decoded with 1 for a sample's value `marked` become ink as `ink` says.
void recolour(Page& page, bool markedIsInk, bool otherIsInk) {
    if (markedIsInk && !otherIsInk) return;
    const std::size_t rowBytes = page.rowBytes();
    const int spare = static_cast<int>(rowBytes * 8 - static_cast<std::size_t>(page.width));
    for (int32_t y = 0; y < page.height; ++y) {
        uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            if (markedIsInk == otherIsInk) {
                row[i] = markedIsInk ? 0xFF : 0x00;
            } else {
                row[i] = static_cast<uint8_t>(~row[i]);
            }
        }
        row[rowBytes - 1] &= static_cast<uint8_t>(0xFF << spare);
    }
}

// A salvaged image whose data broke after `rowsKept` rows: the rows below are the page's white,
// whatever /Decode or the palette made of the rest, and the losses say so.
void keepRowsBefore(Page& page, int32_t rowsKept) {
    if (rowsKept >= page.height) return;
    const std::size_t kept = page.stride * static_cast<std::size_t>(std::max(rowsKept, 0));
    std::fill(page.pixels.begin() + static_cast<std::ptrdiff_t>(kept), page.pixels.end(),
              uint8_t{0});
    describeStreamLoss(page, rowsKept);
}

// Group 3 code, or Group 4 code aligned to bytes, decoded by libtiff from a TIFF made around it.
// Under salvage the TIFF's own salvage keeps the rows before a break (`rowsKept`).
int decodeThroughLibtiff(const Buffer& code, int k, bool byteAligned, const PdfReading& reading,
                         Page& page, int32_t& rowsKept, std::string& message) {
    if (k < 0 && byteAligned) {
        message = "Group 4 code aligned to bytes, which this build does not read";
        return CALS_E_NOT_SUPPORTED;
    }
    TiffMemory memory;
    TIFF* tiff = openTiffInMemory(memory, "w");
    if (tiff == nullptr) return CALS_E_CODEC_NO_MEMORY;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS,
                 static_cast<uint32_t>((k > 0 ? GROUP3OPT_2DENCODING : 0) |
                                       (byteAligned ? GROUP3OPT_FILLBITS : 0)));
    const bool written = TIFFWriteRawStrip(tiff, 0, const_cast<unsigned char*>(code.getBuffer()),
                                           static_cast<tmsize_t>(code.getSize())) >= 0 &&
                         TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!written) return CALS_E_CODEC_NO_MEMORY;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(memory.written));
    Page decoded;
    if (readTiffPage(bytes, 0, reading.maxPixels, decoded, message, reading.salvage) != CALS_OK) {
        message = "its Group 3 code does not decode";
        return CALS_E_BAD_FORMAT;
    }
    rowsKept = decoded.losses.damaged ? decoded.losses.rowsKept : page.height;
    page.pixels = std::move(decoded.pixels);
    page.stride = decoded.stride;
    page.coding = PageCoding::pixels;
    return CALS_OK;
}

// Group 4 code that breaks: our codec keeps the rows before the break (`rowsKept`).
int decodeGroup4WhatDecodes(const std::shared_ptr<Buffer>& code, Page& page, int32_t& rowsKept) {
    page.coding = PageCoding::stream;
    page.pieces = {CodedPiece{code->getBuffer(), code->getSize(), false}};
    page.codedBytesOwner = code;
    std::vector<bool> unusedTiles;
    return decodeWhatDecodes(page, 1, unusedTiles, rowsKept);
}

int readFaxCode(Object image, Object parameters, Ink ink, const PdfReading& reading, Page& page,
                std::string& message) {
    const int columns = integerOf(parameters, "/Columns", 1728);
    if (columns != page.width) {
        message = "its code is " + std::to_string(columns) + " pixels wide, the image " +
                  std::to_string(page.width);
        return CALS_E_BAD_FORMAT;
    }
    const int k = integerOf(parameters, "/K", 0);
    const bool byteAligned = boolOf(parameters, "/EncodedByteAlign");
    // The code's black is sample 0 unless /BlackIs1 says 1.
    const bool blackIsOne = boolOf(parameters, "/BlackIs1");
    const bool blackIsInk = blackIsOne ? ink.ofOne : ink.ofZero;
    const bool whiteIsInk = blackIsOne ? ink.ofZero : ink.ofOne;
    std::shared_ptr<Buffer> code = image.getRawStreamData();
    if (k < 0 && !byteAligned && blackIsInk && !whiteIsInk) {
        page.coding = PageCoding::stream;
        page.pieces = {CodedPiece{code->getBuffer(), code->getSize(), false}};
        page.codedBytesOwner = code;
        return CALS_OK;
    }
    int result = CALS_OK;
    int32_t rowsKept = page.height;
    if (k < 0 && !byteAligned) {
        result = allocatePixels(page, reading.maxPixels, message);
        if (result == CALS_OK) {
            result = g4::decode(code->getBuffer(), code->getSize(), page.width, page.height,
                                page.pixels.data(), page.stride);
            if (result != CALS_OK && reading.salvage)
                result = decodeGroup4WhatDecodes(code, page, rowsKept);
            if (result != CALS_OK) message = "its Group 4 code does not decode";
        }
    } else {
        result = decodeThroughLibtiff(*code, k, byteAligned, reading, page, rowsKept, message);
    }
    if (result != CALS_OK) return result;
    recolour(page, blackIsInk, whiteIsInk);
    keepRowsBefore(page, rowsKept);
    return CALS_OK;
}

// Flate data as the image's one filter that zlib finds damaged, not merely cut short, within
// the first `used` bytes it gives and a little past them.
bool damagedFlate(Object image, std::size_t used, std::string& why) {
    Object filter = onlyItem(image.getDict().getKey("/Filter"));
    if (!filter.isNameAndEquals("/FlateDecode") && !filter.isNameAndEquals("/Fl")) return false;
    try {
        std::shared_ptr<Buffer> code = image.getRawStreamData();
        return flateDataIsDamaged(code->getBuffer(), code->getSize(), used, why);
    } catch (const std::exception&) {
        return false;  // what qpdf could not read is judged by its own decoding
    }
}

// Rows of samples behind filters that qpdf undoes without loss (Flate, LZW, RunLength, the
// ASCII ones). Under salvage the whole rows given before a filter's error or the data's end are
// kept. Flate data that zlib finds damaged, not cut short, is refused either way: qpdf inflates
// it to the end without a word, and its rows past the damage are wrong.
int readBits(Object image, const Ink& ink, const PdfReading& reading, Page& page,
             std::string& message) {
    int result = allocatePixels(page, reading.maxPixels, message);
    if (result != CALS_OK) return result;
    // Decoded as far as the last row and no further: what the filters give past it is unused.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(page.width) * static_cast<std::size_t>(ink.bits) + 7) / 8;
    std::vector<uint8_t> data;
    const StreamRead read = readStreamData(image, qpdf_dl_specialized,
                                           rowBytes * static_cast<std::size_t>(page.height), data);
    const auto rows = static_cast<int32_t>(
        std::min(data.size() / rowBytes, static_cast<std::size_t>(page.height)));
    if (read == StreamRead::unfiltered || (!reading.salvage && read == StreamRead::broken)) {
        message = "its data cannot be decoded";
        return CALS_E_BAD_FORMAT;
    }
    std::string why;
    if (damagedFlate(image, rowBytes * static_cast<std::size_t>(page.height), why)) {
        message = "Flate data damaged inside (zlib: " + why + ")";
        if (reading.salvage)
            message +=
                ", of which a salvage keeps nothing: Flate does not show which rows before "
                "the damage are right";
        return CALS_E_BAD_FORMAT;
    }
    if (!reading.salvage && rows < page.height) {
        message = "its data ends before its last row";
        return CALS_E_BAD_FORMAT;
    }
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = data.data() + static_cast<std::size_t>(y) * rowBytes;
        uint8_t* out = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        if (ink.bits == 1) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        const int perByte = 8 / ink.bits;
        for (int32_t x = 0; x < page.width; ++x) {
            const int shift = 8 - ink.bits * (x % perByte + 1);
            const int index = (in[x / perByte] >> shift) & ((1 << ink.bits) - 1);
            if (ink.ofIndex[static_cast<std::size_t>(index)])
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    if (ink.bits == 1) recolour(page, ink.ofOne, ink.ofZero);
    keepRowsBefore(page, rows);
    return CALS_OK;
}

// JBIG2 code, decoded by jbig2dec after the segments of /JBIG2Globals. Its black is the
// filter's sample 0.
int readJbig2(Object image, Object parameters, const Ink& ink, const PdfReading& reading,
              Page& page, std::string& message) {
    int result = allocatePixels(page, reading.maxPixels, message);
    if (result != CALS_OK) return result;
    std::shared_ptr<Buffer> code = image.getRawStreamData();
    std::vector<uint8_t> globals;
    Object globalsStream =
        parameters.isDictionary() ? parameters.getKey("/JBIG2Globals") : Object();
    if (globalsStream.isStream()) {
        const std::size_t limit = jbig2MemoryLimit(page);
        const StreamRead read = readStreamData(globalsStream, qpdf_dl_generalized, limit, globals);
        if (read != StreamRead::whole) {
            message = read == StreamRead::cut ? "JBIG2 data whose globals decode to more than " +
                                                    std::to_string(limit) + " bytes"
                                              : "JBIG2 data whose globals cannot be decoded";
            return CALS_E_BAD_FORMAT;
        }
    }
    Jbig2Streams streams;
    streams.data = code->getBuffer();
    streams.size = code->getSize();
    streams.globals = globals.data();
    streams.globalsSize = globals.size();
    Jbig2Decoding decoding;
    decoding.pixelLimit = pixelLimitOf(reading.maxPixels);
    decoding.salvage = reading.salvage;
    result = decodeJbig2(streams, decoding, page, message);
    if (result != CALS_OK) return result;
    recolour(page, ink.ofZero, ink.ofOne);
    keepRowsBefore(page, decoding.rowsKept);
    return CALS_OK;
}

// The filter that the image's data ends with, and whether another stands before it.
std::string lastFilter(Object dictionary, bool& others) {
    Object filter = dictionary.getKey("/Filter");
    others = filter.isArray() && filter.getArrayNItems() > 1;
    if (filter.isArray() && filter.getArrayNItems() > 0) {
        filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    }
    return filter.isName() ? filter.getName() : "";
}

}  // namespace

int readPdfImage(QPDFObjectHandle image, const PdfReading& reading, Page& page,
                 std::string& message) {
    Object dictionary = image.getDict();
    page.width = integerOf(dictionary, "/Width", 0);
    page.height = integerOf(dictionary, "/Height", 0);
    if (page.width <= 0 || page.height <= 0) {
        message = "an image without a width and height";
        return CALS_E_BAD_FORMAT;
    }
    Ink ink;
    if (!inkOf(dictionary, ink, message)) return CALS_E_NOT_SUPPORTED;
    bool others = false;
    const std::string filter = lastFilter(dictionary, others);
    if (!reading.decode) return CALS_OK;
    if ((filter == "/CCITTFaxDecode" || filter == "/CCF") && ink.bits == 1) {
        if (others) {
            message = "Group 3 or 4 code behind another filter";
            return CALS_E_NOT_SUPPORTED;
        }
        Object parameters = onlyItem(dictionary.getKey("/DecodeParms"));
        return readFaxCode(image, parameters, ink, reading, page, message);
    }
    if (filter == "/JBIG2Decode" && ink.bits == 1) {
        if (others) {
            message = "JBIG2 code behind another filter";
            return CALS_E_NOT_SUPPORTED;
        }
        Object parameters = onlyItem(dictionary.getKey("/DecodeParms"));
        return readJbig2(image, parameters, ink, reading, page, message);
    }
    if (filter == "/JBIG2Decode") {
        message = "JBIG2 code of " + std::to_string(ink.bits) + " bits a sample";
        return CALS_E_BAD_FORMAT;
    }
    if (filter == "/DCTDecode" || filter == "/DCT" || filter == "/JPXDecode") {
        message = "an image coded with " + filter.substr(1) + ", which this build does not read";
        return CALS_E_NOT_SUPPORTED;
    }
    return readBits(image, ink, reading, page, message);
}

}  // namespace cals::exports
