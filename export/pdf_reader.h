// Reads PDFs whose pages each show one bi-level image, as scanners, fax servers, PDF tools and
// this library write them: Group 4 code whose black is the page's ink is kept as it is, every
// other coding (CCITT of any K, JBIG2, 1-bit rows behind lossless filters, palettes, gray
// through the threshold) is decoded; the resolution comes from the image's size on the page,
// the orientation from the image matrix and /Rotate, the CALS records from the document
// information. A page that holds anything else is refused with what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// Inline, so that a look at a file's start needs none of the code that reads PDFs.
inline bool looksLikePdf(const uint8_t* data, std::size_t size) {
    return data != nullptr && size >= 5 && std::memcmp(data, "%PDF-", 5) == 0;
}

// Every page of the PDF in `bytes`, or CALS_E_NOT_SUPPORTED for a page that is not one Group 4
// image, or CALS_E_BAD_FORMAT when qpdf cannot read the file.
// How far a read goes: pages decoded within the pixel limit (0: the library's default), or
// only described (their sizes, orientation and records, for counting them). Under salvage an
// image whose data breaks keeps the rows decoded before the break, the rest white, and says so
// in the page's losses.
struct PdfReading {
    uint64_t maxPixels = 0;
    bool decode = true;
    bool salvage = false;
};

int readPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                 const PdfReading& reading, std::vector<Page>& pages, std::string& message);

}  // namespace cals::exports
