// JBIG2 data as PDF embeds it, decoded by jbig2dec: the globals' segments first, then the
// image's, as one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/page.h"

namespace cals::exports {

struct Jbig2Streams {
    const uint8_t* globals = nullptr;  // the /JBIG2Globals stream's segments, if any
    std::size_t globalsSize = 0;
    const uint8_t* data = nullptr;  // the image's own segments
    std::size_t size = 0;
};

struct Jbig2Decoding {
    uint64_t pixelLimit = 0;
    // A page whose one region is MMR code that breaks keeps the rows before the break.
    bool salvage = false;
    int32_t rowsKept = 0;  // set: the page's rows decoded, all of them but under salvage
};

// Decodes `streams` into `page.pixels`, which hold page.height rows of page.stride bytes
// already (1 = black, as JBIG2 codes it). Before anything is decoded, the page information
// segment must give the page's size and it and every region must lie within the pixel limit;
// every region of MMR code must decode as our Group 4 codec reads T.6, since jbig2dec goes
// on past code that breaks. Under salvage, the rows that our codec decodes of a page's one MMR
// region before it breaks are kept; arithmetic code shows no such row and stays refused. The
// decoder may use a few times the page's bytes of memory and no more. CALS_OK,
// CALS_E_IMAGE_TOO_LARGE, or CALS_E_BAD_FORMAT with `message` (jbig2dec's reason among it where
// it gives one).
int decodeJbig2(const Jbig2Streams& streams, Jbig2Decoding& decoding, Page& page,
                std::string& message);

// The memory the decoder of `page` may use, in bytes; no sane JBIG2 data of the page is larger.
std::size_t jbig2MemoryLimit(const Page& page);

}  // namespace cals::exports
