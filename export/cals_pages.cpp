#include "export/cals_pages.h"

#include <calsfilter/calsfilter.h>

#include <cstdlib>
#include <cstring>

#include "export/page_coding.h"

namespace cals::exports {

namespace {

// A Type 1 file is its 2048-byte text header and then the Group 4 stream of the page.
constexpr std::size_t type1HeaderBytes = 2048;

class LayoutHolder {
  public:
    LayoutHolder() { std::memset(&layout, 0, sizeof layout); }
    ~LayoutHolder() { cals_layout_free(&layout); }
    LayoutHolder(const LayoutHolder&) = delete;
    LayoutHolder& operator=(const LayoutHolder&) = delete;
    cals_layout layout;
};

class SavedBytes {
  public:
    ~SavedBytes() { cals_free(data); }
    void* data = nullptr;
    std::size_t size = 0;
};

std::vector<cals_record> recordsFor(const Page& page) {
    std::vector<cals_record> records;
    for (const Record& record : page.records) {
        records.push_back(cals_record{const_cast<char*>(record.keyword.c_str()),
                                      const_cast<char*>(record.value.c_str())});
    }
    return records;
}

cals_image imageFor(const Page& page, std::vector<cals_record>& records) {
    cals_image image;
    std::memset(&image, 0, sizeof image);
    image.width = page.width;
    image.height = page.height;
    image.stride = static_cast<int32_t>(page.stride);
    image.pixels = const_cast<uint8_t*>(page.pixels.data());
    // A CALS header records one density; the resolution across stands for both.
    image.x_dpi = page.xDpi;
    image.y_dpi = page.xDpi;
    image.view_perspective = page.viewPerspective;
    image.records = records.data();
    image.record_count = records.size();
    return image;
}

// The Type 1 text header for the page, as the library writes it for a white page of its size.
int type1Header(const Page& page, std::vector<uint8_t>& header) {
    Page white;
    white.width = page.width;
    white.height = page.height;
    white.xDpi = page.xDpi;
    white.yDpi = page.yDpi;
    white.viewPerspective = page.viewPerspective;
    white.records = page.records;
    white.stride = (static_cast<std::size_t>(page.width) + 7) / 8;
    // Zeroed pages of memory that are only read cost no real memory.
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(
        static_cast<uint8_t*>(std::calloc(white.stride, static_cast<std::size_t>(page.height))),
        std::free);
    if (!pixels) return CALS_E_NO_MEMORY;
    std::vector<cals_record> records = recordsFor(white);
    cals_image image = imageFor(white, records);
    image.pixels = pixels.get();
    SavedBytes saved;
    int result = cals_save_memory(&image, CALS_FORMAT_TYPE1, nullptr, &saved.data, &saved.size);
    if (result != CALS_OK) return result;
    if (saved.size < type1HeaderBytes) return CALS_E_BAD_FORMAT;
    const auto* bytes = static_cast<const uint8_t*>(saved.data);
    header.assign(bytes, bytes + type1HeaderBytes);
    return CALS_OK;
}

}  // namespace

int readCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, Page& page) {
    LayoutHolder holder;
    int result = cals_locate_memory(bytes->data(), bytes->size(), &holder.layout);
    if (result != CALS_OK) return result;
    const cals_layout& layout = holder.layout;
    page = Page{};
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
        if (piece.offset > bytes->size() || piece.length > bytes->size() - piece.offset) {
            return CALS_E_READ_FAILED;
        }
        page.pieces.push_back(
            CodedPiece{bytes->data() + piece.offset, piece.length, piece.uncompressed != 0});
    }
    page.codedBytesOwner = bytes;
    return CALS_OK;
}

int writeCalsPage(const Page& page, int32_t format, int threads, std::vector<uint8_t>& file,
                  bool& copied) {
    copied = false;
    if (format == CALS_FORMAT_TYPE1 && page.coding == PageCoding::stream) {
        int result = type1Header(page, file);
        if (result != CALS_OK) return result;
        const CodedPiece& stream = page.pieces.front();
        file.insert(file.end(), stream.data, stream.data + stream.size);
        copied = true;
        return CALS_OK;
    }
    Page decoded = page;
    int result = decodePage(decoded, threads);
    if (result != CALS_OK) return result;
    std::vector<cals_record> records = recordsFor(decoded);
    cals_image image = imageFor(decoded, records);
    cals_save_options options{};
    options.threads = threads;
    SavedBytes saved;
    result = cals_save_memory(&image, format, &options, &saved.data, &saved.size);
    if (result != CALS_OK) return result;
    const auto* bytes = static_cast<const uint8_t*>(saved.data);
    file.assign(bytes, bytes + saved.size);
    return CALS_OK;
}

}  // namespace cals::exports
