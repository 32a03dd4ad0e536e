#include "export/jbig2_segments.h"

namespace cals::exports {

namespace {

constexpr uint8_t pageInformationType = 48;
// A region segment's data starts with its size, place and combination operator.
constexpr uint32_t regionInformationBytes = 17;

// Text (4), halftone (20), generic (36) and refinement (40) regions: each intermediate (+0),
// immediate (+2) and immediate lossless (+3).
bool isRegion(uint8_t type) {
    const int kind = type & ~3;
    return (kind == 4 || kind == 20 || kind == 36 || kind == 40) && (type & 3) != 1;
}

bool isGenericRegion(uint8_t type) {
    return (type & ~3) == 36 && (type & 3) != 1;
}

constexpr uint32_t lengthLeftOpen = 0xFFFFFFFF;

uint32_t big32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Reads forward through bytes that may end at any point.
class Cursor {
  public:
    Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool has(uint64_t count) const { return count <= size_ - at_; }
    bool atEnd() const { return at_ == size_; }
    std::size_t offset() const { return at_; }
    const uint8_t* here() const { return data_ + at_; }
    void skip(uint64_t count) { at_ += static_cast<std::size_t>(count); }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct SegmentHeader {
    uint32_t number = 0;
    uint8_t type = 0;
    uint32_t dataLength = 0;
};

// The referred-to segments: a count of up to 4 in three bits, or 7 and a count of 29 bits with a
// byte of retention flags for each 8 segments (the segment itself among them).
bool skipReferences(Cursor& in, uint32_t number) {
    if (!in.has(1)) return false;
    uint64_t count = in.here()[0] >> 5;
    if (count == 5 || count == 6) return false;
    if (count == 7) {
        if (!in.has(4)) return false;
        count = big32(in.here()) & 0x1FFFFFFF;
        const uint64_t flagBytes = (count + 8) / 8;
        if (!in.has(4 + flagBytes)) return false;
        in.skip(4 + flagBytes);
    } else {
        in.skip(1);
    }
    const uint64_t numberSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    if (!in.has(count * numberSize)) return false;
    in.skip(count * numberSize);
    return true;
}

bool readHeader(Cursor& in, SegmentHeader& header) {
    if (!in.has(5)) return false;
    header.number = big32(in.here());
    const uint8_t flags = in.here()[4];
    header.type = flags & 0x3F;
    in.skip(5);
    if (!skipReferences(in, header.number)) return false;
    const uint64_t pageSize = (flags & 0x40) != 0 ? 4 : 1;
    if (!in.has(pageSize + 4)) return false;
    in.skip(pageSize);
    header.dataLength = big32(in.here());
    in.skip(4);
    return true;
}

// A region segment's information from the `bytes` of its data that the stream holds.
Jbig2Region regionOf(const SegmentHeader& header, const uint8_t* data, std::size_t bytes) {
    Jbig2Region region;
    region.segment = header.number;
    region.width = big32(data);
    region.height = big32(data + 4);
    region.x = big32(data + 8);
    region.y = big32(data + 12);
    region.combination = data[16] & 7;
    region.cut = bytes < header.dataLength;
    // A generic region's flags follow; MMR in their lowest bit, then the code.
    if (isGenericRegion(header.type) && bytes > regionInformationBytes &&
        (data[regionInformationBytes] & 1) != 0) {
        region.mmrCode = data + regionInformationBytes + 1;
        region.mmrSize = bytes - regionInformationBytes - 1;
    }
    return region;
}

}  // namespace

bool walkJbig2Segments(const uint8_t* data, std::size_t size, Jbig2Layout& layout,
                       std::string& message) {
    layout = Jbig2Layout{};
    Cursor in(data, size);
    while (!in.atEnd()) {
        SegmentHeader header;
        const std::size_t start = in.offset();
        if (!readHeader(in, header)) {
            message = "a segment header at byte " + std::to_string(start) + " that is cut short";
            return false;
        }
        if (header.dataLength == lengthLeftOpen) return true;
        if (!in.has(header.dataLength)) {
            message = "segment " + std::to_string(header.number) + " of " +
                      std::to_string(header.dataLength) + " bytes, which the data ends inside";
            const std::size_t held = size - in.offset();
            if (isRegion(header.type) && held > regionInformationBytes)
                layout.regions.push_back(regionOf(header, in.here(), held));
            return false;
        }
        if (isRegion(header.type) && header.dataLength >= regionInformationBytes)
            layout.regions.push_back(regionOf(header, in.here(), header.dataLength));
        if (header.type == pageInformationType) {
            if (header.dataLength < 8) {
                message =
                    "a page information segment of " + std::to_string(header.dataLength) + " bytes";
                return false;
            }
            if (layout.pageInformations++ == 0) {
                layout.width = big32(in.here());
                layout.height = big32(in.here() + 4);
                // Its flags follow the two resolutions; bit 2 is the default pixel.
                layout.blackByDefault = header.dataLength > 16 && (in.here()[16] & 4) != 0;
            }
        }
        in.skip(header.dataLength);
    }
    return true;
}

}  // namespace cals::exports
