// One-page PDFs whose image is JBIG2 code, as scanners and PDF tools write them, made from our
// own Group 4 code (Debian has no JBIG2 encoder): a page information segment, an immediate
// generic region of MMR code (T.6, as our encoder writes it) and an end of page, embedded as
// PDF embeds JBIG2 (no file header). The PDF's objects are written here, by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

struct Jbig2PdfChoices {
    bool emptyGlobals = false;   // a /JBIG2Globals stream with no segments
    bool decodeSwapped = false;  // /Decode [1 0]: the JBIG2 code is of the inverse pixels
    bool lossless = false;       // the region as an immediate lossless generic region
    // Segment numbers past 256, pages in four bytes, the region referring to the page's segment.
    bool wideHeaders = false;
    // The page information segment's size when not the image's (0: the image's).
    uint32_t claimedWidth = 0;
    uint32_t claimedHeight = 0;
    std::size_t cutFromEnd = 0;         // bytes left off the end of the JBIG2 stream
    bool damagedCode = false;           // bytes in the middle of the MMR code set to zero
    bool shortPageInformation = false;  // a page information segment of 10 bytes, not 19
    uint32_t regionCopies = 1;          // the region, painted over the page this many times
};

// A PDF whose one page shows `pixels` (rows of `stride` bytes, 1 = black) at `dpi`.
std::string jbig2Pdf(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
                     int32_t dpi, const Jbig2PdfChoices& choices = {});

}  // namespace test_support
