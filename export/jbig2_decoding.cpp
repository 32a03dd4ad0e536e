#include "export/jbig2_decoding.h"

#include <calsfilter/calsfilter.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/g4codec.h"
#include "export/jbig2_segments.h"

// Last: jbig2.h defines `inline` away where it thinks the compiler lacks it.
#include <jbig2.h>
#undef inline

namespace cals::exports {

namespace {

// jbig2dec's memory, counted against what the page may need: data that claims regions or
// dictionaries far larger than its page fails as a failed allocation, which jbig2dec reports.
// Every region and symbol it decodes is allocated first, so the bytes it allocates in all, freed
// or not, bound its work too: data of many regions each as large as the page fails the same way.
struct MemoryBudget {
    Jbig2Allocator calls;
    std::size_t left = 0;      // held at once
    std::size_t workLeft = 0;  // allocated in all
    bool exhausted = false;
};

// Each block carries its size before it, at the alignment malloc gives.
constexpr std::size_t blockHeader = alignof(std::max_align_t);

MemoryBudget& budgetOf(Jbig2Allocator* allocator) {
    return *reinterpret_cast<MemoryBudget*>(allocator);
}

std::size_t& sizeOf(void* block) {
    return *reinterpret_cast<std::size_t*>(static_cast<uint8_t*>(block) - blockHeader);
}

bool spend(MemoryBudget& budget, std::size_t more) {
    if (more > budget.left || more > budget.workLeft) {
        budget.exhausted = true;
        return false;
    }
    budget.left -= more;
    budget.workLeft -= more;
    return true;
}

void* allocate(Jbig2Allocator* allocator, std::size_t size) {
    MemoryBudget& budget = budgetOf(allocator);
    if (!spend(budget, size)) return nullptr;
    auto* start = static_cast<uint8_t*>(std::malloc(blockHeader + size));
    if (start == nullptr) {
        budget.left += size;
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(start) = size;
    return start + blockHeader;
}

void release(Jbig2Allocator* allocator, void* block) {
    if (block == nullptr) return;
    budgetOf(allocator).left += sizeOf(block);
    std::free(static_cast<uint8_t*>(block) - blockHeader);
}

void* reallocate(Jbig2Allocator* allocator, void* block, std::size_t size) {
    if (block == nullptr) return allocate(allocator, size);
    MemoryBudget& budget = budgetOf(allocator);
    const std::size_t before = sizeOf(block);
    if (size > before && !spend(budget, size - before)) return nullptr;
    void* moved = std::realloc(static_cast<uint8_t*>(block) - blockHeader, blockHeader + size);
    if (moved == nullptr) {
        if (size > before) budget.left += size - before;
        return nullptr;
    }
    if (size < before) budget.left += before - size;
    *static_cast<std::size_t*>(moved) = size;
    return static_cast<uint8_t*>(moved) + blockHeader;
}

// jbig2dec's first warning or error is the reason a decode is refused: it warns where it gave
// up on part of the data and went on.
void keepFirstReason(void* data, const char* text, Jbig2Severity severity, uint32_t /*segment*/) {
    auto& reason = *static_cast<std::string*>(data);
    if (severity >= JBIG2_SEVERITY_WARNING && reason.empty() && text != nullptr) reason = text;
}

// What jbig2dec may allocate in all for `page`: the page and its regions a few times over, the
// data it keeps a copy of (grown as it comes), and room for its contexts and symbols.
std::size_t workLimit(const Jbig2Streams& streams, const Page& page) {
    const std::size_t pageBytes = page.rowBytes() * static_cast<std::size_t>(page.height);
    return 8 * pageBytes + 4 * (streams.size + streams.globalsSize) + (std::size_t{8} << 20);
}

// One decode: jbig2dec's contexts and the page it gives, freed in their order.
class Jbig2Decode {
  public:
    Jbig2Decode(std::size_t memory, std::size_t work) {
        budget_.calls = {allocate, release, reallocate};
        budget_.left = memory;
        budget_.workLeft = work;
    }
    Jbig2Decode(const Jbig2Decode&) = delete;
    Jbig2Decode& operator=(const Jbig2Decode&) = delete;
    ~Jbig2Decode() {
        if (image_ != nullptr) jbig2_release_page(context_, image_);
        if (context_ != nullptr) jbig2_ctx_free(context_);
        if (globals_ != nullptr) jbig2_global_ctx_free(globals_);
    }

    // The page of `streams`, or null with `reason`.
    const Jbig2Image* run(const Jbig2Streams& streams) {
        if (streams.globalsSize > 0) {
            if (!open() || jbig2_data_in(context_, streams.globals, streams.globalsSize) < 0)
                return failed();
            globals_ = jbig2_make_global_ctx(context_);
            context_ = nullptr;
        }
        if (!open() || jbig2_data_in(context_, streams.data, streams.size) < 0) return failed();
        // PDF leaves the end-of-page segment out.
        image_ = jbig2_page_out(context_);
        if (image_ == nullptr && jbig2_complete_page(context_) >= 0)
            image_ = jbig2_page_out(context_);
        if (image_ == nullptr) return failed();
        return reason.empty() ? image_ : nullptr;
    }

    std::string reason;
    // Whether the data asked for more memory, or more work, than the page allows.
    bool exhausted() const { return budget_.exhausted; }

  private:
    bool open() {
        context_ = jbig2_ctx_new(&budget_.calls, JBIG2_OPTIONS_EMBEDDED, globals_, keepFirstReason,
                                 &reason);
        return context_ != nullptr;
    }
    const Jbig2Image* failed() {
        if (reason.empty()) reason = "no page decoded";
        return nullptr;
    }

    MemoryBudget budget_;
    Jbig2Ctx* context_ = nullptr;
    Jbig2GlobalCtx* globals_ = nullptr;
    Jbig2Image* image_ = nullptr;
};

std::string sizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The page that the segments ask for: one, of the image's size (its height may be left to
// end-of-stripe segments), within the pixel limit.
int checkPage(const Jbig2Layout& layout, uint64_t pixelLimit, const Page& page,
              std::string& message) {
    if (layout.pageInformations != 1) {
        message = layout.pageInformations == 0
                      ? "JBIG2 data without a page information segment"
                      : "JBIG2 data of " + std::to_string(layout.pageInformations) + " pages";
        return CALS_E_BAD_FORMAT;
    }
    const bool striped = layout.height == jbig2HeightFromStripes;
    const uint64_t height = striped ? static_cast<uint64_t>(page.height) : layout.height;
    const std::string size =
        striped ? std::to_string(layout.width) + " x striped" : sizeText(layout.width, height);
    if (uint64_t{layout.width} * height > pixelLimit) {
        message = "JBIG2 data of a " + size + " page, more pixels than the pixel limit allows";
        return CALS_E_IMAGE_TOO_LARGE;
    }
    if (layout.width != static_cast<uint32_t>(page.width) ||
        (!striped && layout.height != static_cast<uint32_t>(page.height))) {
        message = "JBIG2 data of a " + size + " page in an image of " +
                  sizeText(static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height));
        return CALS_E_BAD_FORMAT;
    }
    return CALS_OK;
}

// A region of MMR code that breaks is named in `broken`.
int checkRegions(const Jbig2Layout& layout, uint64_t pixelLimit, const Jbig2Region*& broken,
                 std::string& message) {
    for (const Jbig2Region& region : layout.regions) {
        const std::string which = "JBIG2 data whose segment " + std::to_string(region.segment);
        if (uint64_t{region.width} * region.height > pixelLimit) {
            message = which + " is a region of " + sizeText(region.width, region.height) +
                      ", more pixels than the pixel limit allows";
            return CALS_E_IMAGE_TOO_LARGE;
        }
        if (region.mmrCode == nullptr) continue;
        g4::DecodeProgress progress;
        if (g4::check(region.mmrCode, region.mmrSize, static_cast<int32_t>(region.width),
                      static_cast<int32_t>(region.height), &progress) != g4::statusOk) {
            message = which + " holds MMR code that breaks at row " +
                      std::to_string(progress.rows + 1) + " of " + std::to_string(region.height);
            broken = &region;
            return CALS_E_BAD_FORMAT;
        }
    }
    return CALS_OK;
}

// The decoding work that the regions ask for: a page's regions (stripes, or a region and its
// refinement) cover it a few times at most.
constexpr uint64_t regionCoverLimit = 4;

int checkRegionArea(const Jbig2Layout& globals, const Jbig2Layout& own, const Page& page,
                    std::string& message) {
    uint64_t area = 0;
    for (const Jbig2Layout* layout : {&globals, &own}) {
        for (const Jbig2Region& region : layout->regions)
            area += uint64_t{region.width} * region.height;
    }
    const uint64_t pagePixels =
        static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height);
    if (area > regionCoverLimit * pagePixels) {
        message = "JBIG2 data whose regions hold " + std::to_string(area) + " pixels, more than " +
                  std::to_string(regionCoverLimit) + " times its page's " +
                  std::to_string(pagePixels);
        return CALS_E_BAD_FORMAT;
    }
    return CALS_OK;
}

struct Jbig2Layouts {
    Jbig2Layout globals;
    Jbig2Layout own;
};

// Everything that can be told of the segments before they are decoded.
// A stream that ends inside its last segment, a region of MMR code: a salvage keeps the rows of
// that code before the data ends.
bool endsInMmrCode(const Jbig2Layout& layout) {
    return !layout.regions.empty() && layout.regions.back().cut &&
           layout.regions.back().mmrCode != nullptr;
}

int checkSegments(const Jbig2Streams& streams, bool salvage, uint64_t pixelLimit, const Page& page,
                  Jbig2Layouts& layouts, const Jbig2Region*& broken, std::string& message) {
    Jbig2Layout& globals = layouts.globals;
    Jbig2Layout& own = layouts.own;
    std::string why;
    if (!walkJbig2Segments(streams.globals, streams.globalsSize, globals, why)) {
        message = "JBIG2 data whose globals hold " + why;
        return CALS_E_BAD_FORMAT;
    }
    const bool walked = walkJbig2Segments(streams.data, streams.size, own, why);
    if (!walked && !(salvage && endsInMmrCode(own))) {
        message = "JBIG2 data with " + why;
        return CALS_E_BAD_FORMAT;
    }
    int result = checkPage(own, pixelLimit, page, message);
    if (result == CALS_OK) result = checkRegions(globals, pixelLimit, broken, message);
    if (result == CALS_OK) result = checkRegions(own, pixelLimit, broken, message);
    if (result == CALS_OK) result = checkRegionArea(globals, own, page, message);
    if (result == CALS_OK && !walked) {
        message = "JBIG2 data with " + why;  // its code decodes whole, but the stream is cut
        result = CALS_E_BAD_FORMAT;
    }
    return result;
}

// On a white page, OR, XOR and REPLACE all draw the region as it is.
bool drawnAsItIs(const Jbig2Layouts& layouts, const Jbig2Region& region) {
    return layouts.globals.regions.empty() && layouts.own.regions.size() == 1 &&
           !layouts.own.blackByDefault &&
           (region.combination == 0 || region.combination == 2 || region.combination == 4);
}

// Copies `rows` rows of `width` pixels from `from` to the page at (x, y), within the page.
void placeRows(const uint8_t* from, std::size_t fromStride, uint32_t width, uint32_t rows,
               uint32_t x, uint32_t y, Page& page) {
    const auto pageWidth = static_cast<uint32_t>(page.width);
    if (x >= pageWidth) return;
    const uint32_t columns = std::min(width, pageWidth - x);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* in = from + r * fromStride;
        uint8_t* out = page.pixels.data() + static_cast<std::size_t>(y + r) * page.stride;
        if (x % 8 == 0) {
            std::memcpy(out + x / 8, in, (columns + 7) / 8);
        } else {
            for (uint32_t c = 0; c < columns; ++c) {
                if ((in[c / 8] >> (7 - c % 8)) & 1)
                    out[(x + c) / 8] |= static_cast<uint8_t>(0x80 >> ((x + c) % 8));
            }
        }
        const std::size_t rowBytes = page.rowBytes();
        out[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (rowBytes * 8 - pageWidth));
    }
}

// The page's one region of MMR code breaks: the rows our codec decodes of it before the break
// are the page's rows that are right; the page is white above the region.
int keepRowsBeforeTheBreak(const Jbig2Layouts& layouts, const Jbig2Region& region, Page& page,
                           Jbig2Decoding& decoding, std::string& message) {
    if (!drawnAsItIs(layouts, region)) {
        message +=
            ", and a salvage keeps rows of it only where it is the one region of a white "
            "page";
        return CALS_E_BAD_FORMAT;
    }
    const auto pageHeight = static_cast<uint32_t>(page.height);
    decoding.rowsKept = page.height;
    if (region.y >= pageHeight || region.x >= static_cast<uint32_t>(page.width)) return CALS_OK;
    const uint32_t rowsOnPage = std::min(region.height, pageHeight - region.y);
    const std::size_t stride = (static_cast<std::size_t>(region.width) + 31) / 32 * 4;
    std::vector<uint8_t> rows(stride * rowsOnPage, 0);
    g4::DecodeProgress progress;
    g4::decode(region.mmrCode, region.mmrSize, static_cast<int32_t>(region.width),
               static_cast<int32_t>(rowsOnPage), rows.data(), stride, &progress);
    const auto kept = static_cast<uint32_t>(
        std::clamp<int32_t>(progress.rows, 0, static_cast<int32_t>(rowsOnPage)));
    placeRows(rows.data(), stride, region.width, kept, region.x, region.y, page);
    if (kept < rowsOnPage) decoding.rowsKept = static_cast<int32_t>(region.y + kept);
    return CALS_OK;
}

}  // namespace

std::size_t jbig2MemoryLimit(const Page& page) {
    const std::size_t pageBytes = page.rowBytes() * static_cast<std::size_t>(page.height);
    return 4 * pageBytes + (std::size_t{32} << 20);
}

int decodeJbig2(const Jbig2Streams& streams, Jbig2Decoding& decoding, Page& page,
                std::string& message) {
    Jbig2Layouts layouts;
    const Jbig2Region* broken = nullptr;
    int result = checkSegments(streams, decoding.salvage, decoding.pixelLimit, page, layouts,
                               broken, message);
    if (result != CALS_OK && broken != nullptr && decoding.salvage)
        return keepRowsBeforeTheBreak(layouts, *broken, page, decoding, message);
    if (result != CALS_OK) return result;
    decoding.rowsKept = page.height;
    Jbig2Decode decode(jbig2MemoryLimit(page), workLimit(streams, page));
    const Jbig2Image* image = decode.run(streams);
    if (image == nullptr && decode.exhausted()) {
        message = "JBIG2 data that asks for more memory or more decoding than a page of " +
                  sizeText(static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height)) +
                  " can need";
        return CALS_E_BAD_FORMAT;
    }
    if (image == nullptr) {
        message = "JBIG2 data that does not decode (jbig2dec: " + decode.reason + ")";
        if (decoding.salvage)
            message +=
                ", of which a salvage keeps nothing: only MMR code shows the row where it "
                "breaks";
        return CALS_E_BAD_FORMAT;
    }
    if (image->width != static_cast<uint32_t>(page.width) ||
        image->height != static_cast<uint32_t>(page.height)) {
        message = "JBIG2 data that decodes to " + sizeText(image->width, image->height) +
                  " pixels in an image of " +
                  sizeText(static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height));
        return CALS_E_BAD_FORMAT;
    }
    const std::size_t rowBytes = page.rowBytes();
    const auto spare =
        static_cast<uint8_t>(0xFF << (rowBytes * 8 - static_cast<std::size_t>(page.width)));
    for (int32_t y = 0; y < page.height; ++y) {
        uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        std::memcpy(row, image->data + static_cast<std::size_t>(y) * image->stride, rowBytes);
        row[rowBytes - 1] &= spare;
    }
    return CALS_OK;
}

}  // namespace cals::exports
