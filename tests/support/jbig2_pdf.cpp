/*
 * Builds the PDF from the inside out: the pixels become Group 4 code, the code becomes a region
 * inside a chain of JBIG2 segments, and the chain becomes the image stream of a page just large
 * enough for it. The choices alter single stages on the way. Lengths and offsets are taken from
 * the finished bytes, so damage done to the JBIG2 data leaves the PDF around it well formed.
 */
#include "tests/support/jbig2_pdf.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "codec/g4codec.h"

namespace test_support {

namespace {

// Segment types as JBIG2 numbers them; they fill the low six bits of a segment's flags byte.
constexpr uint8_t pageInformation = 48;
constexpr uint8_t endOfPage = 49;
constexpr uint8_t immediateGenericRegion = 38;
constexpr uint8_t immediateLosslessGenericRegion = 39;

// JBIG2 stores its numbers with the most significant byte first.
void appendBig32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

// How segment headers are written: numbered from 0, the page in one byte, no references; or
// numbered from 300 (so that each reference takes two bytes), the page in four bytes, and the
// region referring to the page information segment.
struct HeaderForm {
    bool wide = false;
    // In the wide form index 0 becomes 300, which a reference writes as the bytes 0x01 0x2C.
    // Numbers up to 256 would make references one byte long.
    uint32_t number(uint32_t index) const { return wide ? 300 + index : index; }
};

// A segment of page 1.
std::string segment(const HeaderForm& form, uint32_t index, uint8_t type, const std::string& data,
                    const std::vector<uint32_t>& refersTo = {}) {
    // The order is fixed by the format: number, flags, references, page, data length, data.
    // References are written here in two bytes, which fits only the wide form, so the narrow form
    // must pass none.
    std::string out;
    appendBig32(out, form.number(index));
    // Bit 0x40 announces a page number of four bytes and must agree with the branch below that
    // writes it.
    out += static_cast<char>(type | (form.wide ? 0x40 : 0));
    // The count sits in the top three bits, so one reference gives 0x20. This short form holds at
    // most four.
    out += static_cast<char>(refersTo.size() << 5);  // not retained
    for (uint32_t referred : refersTo) {
        out += static_cast<char>(form.number(referred) >> 8);
        out += static_cast<char>(form.number(referred));
    }
    if (form.wide) {
        appendBig32(out, 1);
    } else {
        out += '\1';
    }
    appendBig32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

// Four numbers of four bytes, one flags byte and two striping bytes make 19 bytes.
std::string pageInformationOf(uint32_t width, uint32_t height) {
    std::string data;
    appendBig32(data, width);
    appendBig32(data, height);
    appendBig32(data, 0);  // resolutions not given
    appendBig32(data, 0);
    data += '\1';                  // eventually lossless, white by default, OR
    data += std::string(2, '\0');  // not striped
    return data;
}

// The region's own size and position come first, 18 bytes in all before the code. Its size is
// always the image's, even when the page information claims another.
std::string mmrRegionOf(int32_t width, int32_t height, const std::vector<uint8_t>& code) {
    std::string data;
    appendBig32(data, static_cast<uint32_t>(width));
    appendBig32(data, static_cast<uint32_t>(height));
    appendBig32(data, 0);  // at the page's top left
    appendBig32(data, 0);
    data += '\0';  // combined with the page by OR
    data += '\1';  // MMR
    return data + std::string(code.begin(), code.end());
}

std::vector<uint8_t> group4Code(const uint8_t* pixels, std::size_t stride, int32_t width,
                                int32_t height, bool inverse) {
    // Works on a copy, as the caller's pixels are const. Inverting also flips the padding bits,
    // which lie outside the coded width.
    std::vector<uint8_t> rows(pixels, pixels + stride * static_cast<std::size_t>(height));
    if (inverse) {
        for (uint8_t& byte : rows) byte = static_cast<uint8_t>(~byte);
    }
    std::vector<uint8_t> code;
    g4::encode(rows.data(), stride, width, height, code);
    return code;
}

std::string streamObject(int number, const std::string& entries, const std::string& data) {
    return std::to_string(number) + " 0 obj\n<< " + entries + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// Rounds to thousandths of a point: 2550 pixels at 300 dpi give 612000 / 1000, so 612 points.
std::string points(int32_t pixels, int32_t dpi) {
    return std::to_string(std::lround(pixels * 72000.0 / dpi) / 1000.0);
}

}  // namespace

std::string jbig2Pdf(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
                     int32_t dpi, const Jbig2PdfChoices& choices) {
    std::vector<uint8_t> code = group4Code(pixels, stride, width, height, choices.decodeSwapped);
    // Zeroes 16 bytes from the middle on, for 1000 bytes those at 500 to 515. The size stays the
    // same, so the segment's length still holds.
    if (choices.damagedCode) {
        std::fill(code.begin() + static_cast<std::ptrdiff_t>(code.size() / 2),
                  code.begin() + static_cast<std::ptrdiff_t>(code.size() / 2 + 16), uint8_t{0});
    }
    std::string page = pageInformationOf(
        choices.claimedWidth ? choices.claimedWidth : static_cast<uint32_t>(width),
        choices.claimedHeight ? choices.claimedHeight : static_cast<uint32_t>(height));
    // Keeps the width, the height and two bytes of the first resolution. The segment header then
    // states 10 bytes, so the next segment is still found.
    if (choices.shortPageInformation) page.resize(10);
    HeaderForm form;
    form.wide = choices.wideHeaders;
    // Index 0 is the page information segment, the first one written below.
    const std::vector<uint32_t> refersTo =
        form.wide ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
    std::string jbig2 = segment(form, 0, pageInformation, page);
    const std::string region = mmrRegionOf(width, height, code);
    for (uint32_t copy = 0; copy < choices.regionCopies; ++copy) {
        jbig2 += segment(form, 1 + copy,
                         choices.lossless ? immediateLosslessGenericRegion : immediateGenericRegion,
                         region, refersTo);
    }
    // Follows the regions in number: with one copy the segments are 0, 1 and 2, or 300, 301 and
    // 302 in the wide form.
    jbig2 += segment(form, 1 + choices.regionCopies, endOfPage, "");
    // The minimum keeps a cut longer than the stream from wrapping below zero; such a cut leaves
    // an empty stream.
    jbig2.resize(jbig2.size() - std::min(choices.cutFromEnd, jbig2.size()));

    const std::string w = points(width, dpi);
    const std::string h = points(height, dpi);
    std::string image = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                        " /Height " + std::to_string(height) +
                        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode";
    // Undoes the inversion made before coding, so the page shows the same pixels either way.
    if (choices.decodeSwapped) image += " /Decode [1 0]";
    if (choices.emptyGlobals) image += " /DecodeParms << /JBIG2Globals 6 0 R >>";
    std::vector<std::string> objects = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n",
        streamObject(4, image, jbig2),
        streamObject(5, "", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q"),
    };
    // Must stay the sixth entry, since the image refers to it as object 6 and the table below
    // numbers objects by position.
    if (choices.emptyGlobals) objects.push_back(streamObject(6, "", ""));

    // The four bytes above 127 in the comment mark the file as binary for programs that would
    // treat it as text.
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(pdf.size());
        pdf += object;
    }
    const std::size_t table = pdf.size();
    // The extra entry is object 0, the head of the free list, which every such table begins with.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Each entry must be exactly 20 bytes, so the offset is padded to ten digits: 15 becomes
        // 0000000015. The space before the line feed is part of that length.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

}  // namespace test_support
