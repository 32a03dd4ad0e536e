// One bi-level image XObject of a PDF page as a page of ours, as scanners, fax servers and PDF
// tools write them: CCITTFaxDecode of every kind (Group 4 code kept as it is where its black is
// the page's ink), 1-bit images behind any filter qpdf decodes, /Decode [1 0], /ImageMask and
// two-colour /Indexed palettes. Anything else is refused with a sentence that says what the
// image is.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <string>

#include "export/page.h"
#include "export/pdf_reader.h"

namespace cals::exports {

// Fills `page` (size, coding, pieces or pixels; pixels within reading.maxPixels, none when
// reading.decode is false) from `image`; CALS_OK, or CALS_E_NOT_SUPPORTED
// or CALS_E_BAD_FORMAT with `message` saying why.
int readPdfImage(QPDFObjectHandle image, const PdfReading& reading, Page& page,
                 std::string& message);

}  // namespace cals::exports
