/*
 * Turns the bytes of a CALS or tile file into an export page without decoding them, and a page
 * back into such a file or into a C image. Reading keeps the coded pieces as pointers into the
 * shared input bytes, which the page keeps alive. Writing passes these pieces on when their layout
 * suits the target format; otherwise it decodes a copy of the page and has that coded afresh. The
 * structs handed to the library for saving only borrow the page's strings, pixels and code, so the
 * page must outlive the call.
 */
#include "export/cals_pages.h"

#include <calsfilter/calsfilter.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "export/page_coding.h"

namespace cals::exports {

namespace {

// Frees the layout on every way out of readCalsPage. It is zeroed first so that the release finds
// defined fields even if locating fails early, and it cannot be copied because two holders would
// free the same memory.
class LayoutHolder {
  public:
    LayoutHolder() { std::memset(&layout, 0, sizeof layout); }
    ~LayoutHolder() { cals_layout_free(&layout); }
    LayoutHolder(const LayoutHolder&) = delete;
    LayoutHolder& operator=(const LayoutHolder&) = delete;
    cals_layout layout;
};

// Owns the buffer that a save call returns through data and size, so that early returns and
// exceptions release it too.
class SavedBytes {
  public:
    ~SavedBytes() { cals_free(data); }
    void* data = nullptr;
    std::size_t size = 0;
};

// The page's records that a CALS header holds. Those set on the document passed
// cals_check_record; the others came from an input's header and go no further (calstool says so
// in a note).
std::vector<cals_record> recordsFor(const Page& page) {
    // The entries point into the page's own strings, so the page must stay unchanged for as long
    // as they are used.
    std::vector<cals_record> records;
    for (const Record& record : page.records) {
        if (cals_record_keyword(record.keyword.c_str()) == nullptr) continue;
        records.push_back(cals_record{const_cast<char*>(record.keyword.c_str()),
                                      const_cast<char*>(record.value.c_str())});
    }
    return records;
}

// The image borrows the page's pixels and the record array. The caller keeps the array in a
// variable of its own so that it outlives the image.
cals_image imageFor(const Page& page, std::vector<cals_record>& records) {
    cals_image image;
    std::memset(&image, 0, sizeof image);
    image.width = page.width;
    image.height = page.height;
    image.stride = static_cast<int32_t>(page.stride);
    image.pixels = const_cast<uint8_t*>(page.pixels.data());
    // A CALS header records one density; the resolution across stands for both.
    image.x_dpi = page.xDpi;
    // A page of 400 by 200 dpi is therefore saved as 400 by 400.
    image.y_dpi = page.xDpi;
    image.view_perspective = page.viewPerspective;
    image.records = records.data();
    image.record_count = records.size();
    return image;
}

// Saves the page's own coded pieces as `format`. The exports have checked them already when
// asked to, so the library is told to take them as they are.
int saveCodedPage(const Page& page, int32_t format, int threads, SavedBytes& saved) {
    std::vector<cals_record> records = recordsFor(page);
    std::vector<cals_coded_piece> pieces;
    pieces.reserve(page.pieces.size());
    for (const CodedPiece& piece : page.pieces) {
        // The library's piece holds a 32-bit size. A larger one is refused, since the cast would
        // cut it: 4294967296 bytes would become 0.
        if (piece.size > UINT32_MAX) return CALS_E_NOT_SUPPORTED;
        pieces.push_back(cals_coded_piece{piece.data, static_cast<uint32_t>(piece.size),
                                          piece.uncompressed ? 1 : 0});
    }
    cals_coded_image image;
    std::memset(&image, 0, sizeof image);
    image.width = page.width;
    image.height = page.height;
    // A CALS header records one density; the resolution across stands for both.
    image.x_dpi = page.xDpi;
    image.y_dpi = page.xDpi;
    image.view_perspective = page.viewPerspective;
    image.records = records.data();
    image.record_count = records.size();
    image.pieces = pieces.data();
    image.piece_count = pieces.size();
    image.no_verify = 1;
    cals_save_options options{};
    options.threads = threads;
    return cals_save_coded_memory(&image, format, &options, &saved.data, &saved.size);
}

}  // namespace

int readCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, Page& page) {
    LayoutHolder holder;
    int result = cals_locate_memory(bytes->data(), bytes->size(), &holder.layout);
    if (result != CALS_OK) return result;
    const cals_layout& layout = holder.layout;
    // The page is reset only once locating has succeeded. A piece refused further down leaves it
    // partly filled, so callers must go by the result.
    page = Page{};
    page.sourceFormat = layout.info.format;
    page.width = layout.info.width;
    page.height = layout.info.height;
    page.xDpi = layout.info.x_dpi;
    page.yDpi = layout.info.y_dpi;
    page.viewPerspective = layout.info.view_perspective;
    for (std::size_t i = 0; i < layout.record_count; ++i) {
        const cals_record& record = layout.records[i];
        page.records.push_back(
            Record{record.keyword ? record.keyword : "", record.value ? record.value : ""});
    }
    page.coding = layout.tiled ? PageCoding::tiles : PageCoding::stream;
    for (std::size_t i = 0; i < layout.piece_count; ++i) {
        const cals_piece& piece = layout.pieces[i];
        // The length is compared with what remains after the offset, because adding the two could
        // wrap around; the first test keeps the subtraction from going below zero. With 100 bytes,
        // offset 90 and length 20, only 10 remain and the piece is refused.
        if (piece.offset > bytes->size() || piece.length > bytes->size() - piece.offset) {
            return CALS_E_READ_FAILED;
        }
        page.pieces.push_back(
            CodedPiece{bytes->data() + piece.offset, piece.length, piece.uncompressed != 0});
    }
    // The pieces are bare pointers into these bytes, so the page shares ownership of them, as does
    // each copy of the page.
    page.codedBytesOwner = bytes;
    return CALS_OK;
}

// Code is copied only between like layouts: a stream into Type 1, tiles into Type 2 or the Group 4
// tile format. A tiled page saved as Type 1 has to be decoded and coded again.
bool copiesCalsCode(const Page& page, int32_t format) {
    if (format == CALS_FORMAT_TYPE1) return page.coding == PageCoding::stream;
    if (format == CALS_FORMAT_TYPE2 || format == CALS_FORMAT_G4TILE) {
        return page.coding == PageCoding::tiles;
    }
    return false;
}

int writeCalsPage(const Page& page, int32_t format, int threads, std::vector<uint8_t>& file,
                  bool& copied) {
    copied = false;
    SavedBytes saved;
    int result = CALS_OK;
    if (copiesCalsCode(page, format)) {
        result = saveCodedPage(page, format, threads, saved);
        copied = result == CALS_OK;
    } else {
        // Decoding works on a copy, so the caller's page keeps its coded form for later writes.
        Page decoded = page;
        result = decodePage(decoded, threads);
        if (result != CALS_OK) return result;
        std::vector<cals_record> records = recordsFor(decoded);
        cals_image image = imageFor(decoded, records);
        cals_save_options options{};
        options.threads = threads;
        result = cals_save_memory(&image, format, &options, &saved.data, &saved.size);
    }
    // Up to here the output vector has not been touched, so a failure leaves its contents as they
    // were.
    if (result != CALS_OK) return result;
    const auto* bytes = static_cast<const uint8_t*>(saved.data);
    file.assign(bytes, bytes + saved.size);
    return CALS_OK;
}

namespace {

// Copies the terminating null too, so even an empty text takes one byte and null means only lack
// of memory. The memory comes from malloc because cals_image_free releases it.
char* copyText(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

int imageOfPage(const Page& page, cals_image& image) {
    std::memset(&image, 0, sizeof image);
    // Only a decoded page has pixels to hand out; any other is refused with the image left zeroed.
    if (page.coding != PageCoding::pixels) return CALS_E_INVALID_ARGUMENT;
    const std::size_t bytes = page.stride * static_cast<std::size_t>(page.height);
    image.pixels = static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (page.records.size() > 0) {
        // Zeroed memory matters for the clean-up: if a text cannot be copied, the entries after it
        // still hold null pointers when cals_image_free goes through them.
        image.records =
            static_cast<cals_record*>(std::calloc(page.records.size(), sizeof(cals_record)));
        image.record_count = image.records != nullptr ? page.records.size() : 0;
    }
    // The count also shows whether the record array was allocated: with 3 records and no memory it
    // is 0, which differs from 3.
    bool complete = image.pixels != nullptr && image.record_count == page.records.size();
    for (std::size_t i = 0; complete && i < page.records.size(); ++i) {
        image.records[i].keyword = copyText(page.records[i].keyword);
        image.records[i].value = copyText(page.records[i].value);
        complete = image.records[i].keyword != nullptr && image.records[i].value != nullptr;
    }
    // One release covers every partial state, and the caller is not left owning anything.
    if (!complete) {
        cals_image_free(&image);
        return CALS_E_NO_MEMORY;
    }
    std::memcpy(image.pixels, page.pixels.data(), bytes);
    image.width = page.width;
    image.height = page.height;
    image.stride = static_cast<int32_t>(page.stride);
    image.x_dpi = page.xDpi;
    image.y_dpi = page.yDpi;
    image.view_perspective = page.viewPerspective;
    return CALS_OK;
}

}  // namespace cals::exports
