// The segment headers of JBIG2 data as PDF embeds it (ITU-T T.88, Annex D.3: segments one after
// another, no file header), walked without decoding: what size of page the data asks for, before
// a decoder allocates it, and whether every segment is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cals::exports {

// A page information segment's height when end-of-stripe segments give it.
constexpr uint32_t jbig2HeightFromStripes = 0xFFFFFFFF;

// A region segment: its size and place on the page, how it combines with the page, and for a
// generic region of MMR code (T.6) where that code is.
struct Jbig2Region {
    uint32_t segment = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t combination = 0;  // 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE
    const uint8_t* mmrCode = nullptr;
    std::size_t mmrSize = 0;
    bool cut = false;  // the data ends inside the segment: the code is what it holds of it
};

struct Jbig2Layout {
    int32_t pageInformations = 0;  // page information segments; an image's data holds one
    uint32_t width = 0;            // those of the first one
    uint32_t height = 0;
    bool blackByDefault = false;  // the page's pixels before any region is drawn
    std::vector<Jbig2Region> regions;
};

// Walks `size` bytes of segments into `layout`; false, with `message`, where a header or a
// segment's data runs past the end (a region's is then the last in `layout`, cut) or a header
// cannot be read. A segment whose data length is
// left open (an immediate generic region may do so) ends the walk: its end is the decoder's
// to find.
bool walkJbig2Segments(const uint8_t* data, std::size_t size, Jbig2Layout& layout,
                       std::string& message);

}  // namespace cals::exports
