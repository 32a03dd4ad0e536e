// Writes pages as a PDF through libqpdf: one page per image, the image an XObject whose data
// is the page's Group 4 stream as it is (CCITTFaxDecode, K -1), the page as large as the image
// at its resolution, and /Rotate for a page that a turn shows upright.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

struct PdfSettings {
    bool pdfa = false;  // PDF/A-2b: XMP identification and a gray output intent
    std::time_t created = 0;
    std::string producer = "calsfilter";
};

// Every page must be a stream page (codeAsStream) whose viewPerspective is upright or a turn
// (clockwiseTurnOf >= 0); the caller turns a mirrored page's pixels first.
int writePdf(const std::vector<Page>& pages, const PdfSettings& settings,
             std::vector<uint8_t>& file, std::string& message);

// The resolution a page without one is shown at.
constexpr int32_t defaultPdfDpi = 300;

}  // namespace cals::exports
