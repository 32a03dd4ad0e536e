/*
 * Recovers what it can from damaged data, trying the strict reading first. salvageCalsPage
 * identifies the header, applies the pixel limit, locates the pieces and passes them to
 * salvageCodedPage. Where the header is refused or the body cannot be located, cals_salvage_memory
 * reads the bytes instead, and its decoded image is copied into the page. Damage met on the way is
 * told in `page.losses`.
 */
#include "export/page_salvage.h"

#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_check.h>

#include <cstring>
#include <string>

#include "export/cals_pages.h"
#include "export/page_coding.h"
#include "export/page_losses.h"

namespace cals::exports {

namespace {

// Applies when the caller gives a maxPixels of 0.
constexpr uint64_t defaultMaxPixels = 2200000000ull;

// Frees the library's image on every way out of a function, early returns included. It starts
// zeroed so that the destructor finds defined fields even if the salvage filled none, and it
// cannot be copied, as two copies would free the same memory.
class SalvagedImage {
  public:
    SalvagedImage() { std::memset(&image, 0, sizeof image); }
    ~SalvagedImage() { cals_salvaged_image_free(&image); }
    SalvagedImage(const SalvagedImage&) = delete;
    SalvagedImage& operator=(const SalvagedImage&) = delete;
    cals_salvaged_image image;
};

// A body that a load cannot walk (a table or tiles cut off): the header as a load reads it,
// the pieces that the check's lenient walk finds and that decode.
int salvageUnlocated(const std::vector<uint8_t>& bytes, const cals_info& info, uint64_t maxPixels,
                     Page& page) {
    cals_check_options options{};
    options.max_pixels = maxPixels;
    SalvagedImage salvaged;
    int result =
        cals_salvage_memory(bytes.data(), bytes.size(), &options, &salvaged.image, nullptr);
    if (result != CALS_OK) return result;
    const cals_salvaged_image& image = salvaged.image;
    // The page is reset only after the salvage succeeded, so a failure leaves the caller's page as
    // it was.
    page = Page{};
    page.sourceFormat = info.format;
    page.width = image.width;
    page.height = image.height;
    page.xDpi = info.x_dpi;
    page.yDpi = info.y_dpi;
    page.viewPerspective = info.view_perspective;
    for (std::size_t i = 0; i < image.record_count; ++i)
        page.records.push_back(Record{image.records[i].keyword, image.records[i].value});
    page.coding = PageCoding::pixels;
    page.stride = static_cast<std::size_t>(image.stride);
    // Copied, because the image is freed when `salvaged` goes out of scope.
    page.pixels.assign(image.pixels,
                       image.pixels + page.stride * static_cast<std::size_t>(page.height));
    if (image.tile_count > 0) {
        describeTileLoss(page,
                         std::vector<bool>(image.tile_kept, image.tile_kept + image.tile_count));
    } else {
        describeStreamLoss(page, image.rows_kept);
    }
    return CALS_OK;
}

// A header that a load refuses: what its lenient reading finds, said in the losses.
int salvageRefusedHeader(const std::vector<uint8_t>& bytes, int refusal, uint64_t maxPixels,
                         Page& page) {
    // The bytes are salvaged twice: here to learn the size, resolution and orientation, then in
    // salvageUnlocated to fill the page. If this first pass fails, the caller gets the load's own
    // refusal and not the salvage's result.
    cals_check_options options{};
    options.max_pixels = maxPixels;
    SalvagedImage salvaged;
    if (cals_salvage_memory(bytes.data(), bytes.size(), &options, &salvaged.image, nullptr) !=
        CALS_OK)
        return refusal;
    const cals_salvaged_image& image = salvaged.image;
    cals_info read{};
    read.width = image.width;
    read.height = image.height;
    read.x_dpi = image.x_dpi;
    read.y_dpi = image.y_dpi;
    read.view_perspective = image.view_perspective;
    int result = salvageUnlocated(bytes, read, maxPixels, page);
    if (result != CALS_OK) return result;
    page.losses.damaged = true;
    // Kept aside because the next statement overwrites the description and adds these words at its
    // end.
    const std::string body = page.losses.description;
    page.losses.description = "a load refuses the header (result " + std::to_string(refusal) +
                              "): read as far as it can be, " + std::to_string(page.xDpi) +
                              " dpi, viewPerspective " + std::to_string(page.viewPerspective) +
                              " (--dpi and --orientation record others)" +
                              (body.empty() ? "" : "; " + body);
    return CALS_OK;
}

}  // namespace

int salvageCodedPage(Page& page, int threads) {
    // A page that checks out keeps its code and gets no losses.
    if (checkCodedPage(page, threads) == CALS_OK) return CALS_OK;
    std::vector<bool> tileKept;
    int32_t rowsKept = 0;
    // Has to be read before decodeWhatDecodes, which turns the coding into pixels.
    const bool tiled = page.coding == PageCoding::tiles;
    int result = decodeWhatDecodes(page, threads, tileKept, rowsKept);
    if (result != CALS_OK) return result;
    if (tiled) {
        describeTileLoss(page, tileKept);
    } else {
        describeStreamLoss(page, rowsKept);
    }
    return CALS_OK;
}

int salvageCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, uint64_t maxPixels,
                    int threads, Page& page) {
    cals_info info{};
    int result = cals_identify_memory(bytes->data(), bytes->size(), &info);
    if (result != CALS_OK) return salvageRefusedHeader(*bytes, result, maxPixels, page);
    const uint64_t limit = maxPixels != 0 ? maxPixels : defaultMaxPixels;
    // Multiplied in 64 bits: 50000 x 50000 = 2500000000 would overflow int32_t, and here it is
    // rightly found above the default limit.
    if (static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) > limit)
        return CALS_E_IMAGE_TOO_LARGE;
    // Read into a page of its own, so that a failed attempt leaves nothing half filled in `page`.
    Page located;
    if (readCalsPage(bytes, located) == CALS_OK) {
        page = std::move(located);
        return salvageCodedPage(page, threads);
    }
    // Gets `limit` and not maxPixels, so the default holds here as well.
    result = salvageUnlocated(*bytes, info, limit, page);
    if (result == CALS_OK && page.losses.description.empty())
        page.losses.description = "a load cannot walk the file's body; every piece found decodes";
    return result;
}

}  // namespace cals::exports
