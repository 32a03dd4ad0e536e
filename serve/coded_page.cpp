/*
 * Brings a page, however its file stores it, to a table of tiles that can each be decoded alone.
 * open() first asks for the layout of page 0: a tiled file stays open and its tiles are recorded
 * by file offset. A single stream, or a page read through the exports, is decoded whole, and
 * codeTiles() cuts and codes it into held_. blankTile() and decodeTile() then work from tiles_, in
 * row order, with file_ telling which store the offsets refer to. facts_ must be set before
 * codeTiles() runs, because the grid is computed from it.
 */
#include "serve/coded_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "calsfilter/calsfilter_export.h"

namespace cals::serve {
namespace {

// Threads that code a decoded page's tiles.
constexpr unsigned maxCodingThreads = 8;

// pread() may return fewer bytes than asked, hence the loop; an error or the end of the file
// before length bytes gives false. It does not move the descriptor's position, so several threads
// can read tiles through one descriptor.
bool readAt(int file, uint64_t offset, uint8_t* into, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            pread(file, into + done, length - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Copies the text into strings of its own, since open() releases the layout or document while the
// page lives on.
std::vector<std::pair<std::string, std::string>> recordsOf(const cals_record* records,
                                                           std::size_t count) {
    std::vector<std::pair<std::string, std::string>> copied;
    for (std::size_t i = 0; i < count; ++i)
        copied.emplace_back(records[i].keyword, records[i].value);
    return copied;
}

// Releases the document on every way out of open(), which returns early in several places.
struct ExportDocument {
    cals_export* document = nullptr;
    ~ExportDocument() { cals_export_free(document); }
};

// A limit of 0 selects the library's default, and a page of exactly the limit passes. Both sides
// are widened before multiplying, so the product is not cut to 32 bits.
int tooLarge(int64_t width, int64_t height, uint64_t maxPixels) {
    const uint64_t limit = maxPixels ? maxPixels : CALS_DEFAULT_MAX_PIXELS;
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limit
               ? CALS_E_IMAGE_TOO_LARGE
               : CALS_OK;
}

}  // namespace

CodedPage::~CodedPage() {
    if (file_ >= 0) close(file_);
}

int CodedPage::open(const std::string& path, int32_t page, uint64_t maxPixels,
                    std::unique_ptr<CodedPage>& opened) {
    // The constructor is private, so make_unique() cannot be used. On failure this object is
    // destroyed, which closes any file it opened, and the caller's pointer is left as it was.
    std::unique_ptr<CodedPage> made(new CodedPage());
    int result = CALS_OK;
    cals_layout layout{};
    if (page == 0 && cals_locate_file(path.c_str(), &layout) == CALS_OK) {
        made->facts_ = PageFacts{layout.info.width,
                                 layout.info.height,
                                 layout.info.x_dpi,
                                 layout.info.y_dpi,
                                 layout.info.view_perspective,
                                 layout.info.format,
                                 recordsOf(layout.records, layout.record_count)};
        // Must run before the layout is freed, since it reads the pieces and copies what it needs
        // of them.
        result = made->locateTiles(path, layout);
        cals_layout_free(&layout);
    } else {
        cals_export_options options{};
        options.threads = 1;
        options.max_pixels = maxPixels;
        ExportDocument held;
        result = cals_export_new(&options, &held.document);
        // Only the wanted page is added, so the calls below ask for page 0 of this document
        // whatever its number in the file.
        if (result == CALS_OK) result = cals_export_add_file(held.document, path.c_str(), page);
        cals_info info{};
        int32_t coded = 0;
        if (result == CALS_OK) result = cals_export_page_info(held.document, 0, &info, &coded);
        // Checked before the buffer for the whole page is allocated.
        if (result == CALS_OK) result = tooLarge(info.width, info.height, maxPixels);
        const cals_record* records = nullptr;
        std::size_t count = 0;
        if (result == CALS_OK)
            result = cals_export_page_records(held.document, 0, &records, &count);
        if (result != CALS_OK) return result;
        made->facts_ = PageFacts{info.width,
                                 info.height,
                                 info.x_dpi,
                                 info.y_dpi,
                                 info.view_perspective,
                                 0,
                                 recordsOf(records, count)};
        // One bit per pixel, rounded up to whole bytes: a width of 1001 gives 1008 / 8 = 126.
        const std::size_t stride = (static_cast<std::size_t>(info.width) + 7) / 8;
        std::vector<uint8_t> pixels;
        try {
            pixels.resize(stride * static_cast<std::size_t>(info.height));
        } catch (const std::bad_alloc&) {
            return CALS_E_NO_MEMORY;
        }
        result = cals_export_page_pixels(held.document, 0, pixels.data(), stride);
        if (result == CALS_OK) result = made->codeTiles(pixels.data(), stride);
    }
    if (result == CALS_OK) opened = std::move(made);
    return result;
}

// Fills tiles_ from the layout. Tiled files keep file_ open for decodeTile(); a single stream is
// read, decoded and coded again, after which the file is not needed.
int CodedPage::locateTiles(const std::string& path, const cals_layout& layout) {
    file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file_ < 0) return CALS_E_OPEN_FAILED;
    if (layout.tiled) {
        tilesAcross_ = layout.tiles_across;
        tilesDown_ = layout.tiles_down;
        for (std::size_t i = 0; i < layout.piece_count; ++i) {
            const cals_piece& piece = layout.pieces[i];
            tiles_.push_back(Tile{piece.offset, piece.length, piece.uncompressed != 0});
        }
        // decodeTile() computes an index from across and down without checking it, so the table
        // must be full: a grid of 3 by 2 needs exactly 6 pieces.
        return tiles_.size() == static_cast<std::size_t>(tilesAcross_) * tilesDown_
                   ? CALS_OK
                   : CALS_E_BAD_FORMAT;
    }
    // One stream for the whole page: decoded once, and kept as tiles.
    const cals_info& info = layout.info;
    int result = layout.piece_count == 1 ? tooLarge(info.width, info.height, 0) : CALS_E_BAD_FORMAT;
    if (result != CALS_OK) return result;
    const cals_piece& piece = layout.pieces[0];
    const std::size_t stride = (static_cast<std::size_t>(info.width) + 7) / 8;
    std::vector<uint8_t> code, pixels;
    try {
        code.resize(piece.length);
        pixels.resize(stride * static_cast<std::size_t>(info.height));
    } catch (const std::bad_alloc&) {
        return CALS_E_NO_MEMORY;
    }
    if (!readAt(file_, piece.offset, code.data(), code.size())) return CALS_E_SHORT_READ;
    result =
        cals_g4_decode(code.data(), code.size(), info.width, info.height, pixels.data(), stride);
    close(file_);
    // With file_ at -1, decodeTile() takes the offsets as places in held_, which is where
    // codeTiles() puts the code.
    file_ = -1;
    return result == CALS_OK ? codeTiles(pixels.data(), stride) : result;
}

// Cuts row `down` of the grid into tiles and codes each into the band. It changes no member, so
// several threads can run it on different bands.
int CodedPage::codeBand(const uint8_t* pixels, std::size_t stride, int32_t down,
                        CodedBand& band) const {
    std::vector<uint8_t> tile(tileBytes);
    for (int32_t across = 0; across < tilesAcross_; ++across) {
        // One buffer serves every tile of the band, so it is cleared to white each time; a tile at
        // the right or bottom edge is only partly overwritten.
        std::fill(tile.begin(), tile.end(), 0);
        const std::size_t firstByte = static_cast<std::size_t>(across) * tileStride;
        // For a width of 1001 the second tile has 1001 - 512 = 489 pixels, which take 62 bytes.
        const int32_t bits = std::min(tileSize, facts_.width - across * tileSize);
        const std::size_t bytes = static_cast<std::size_t>(bits + 7) / 8;
        const int32_t rows = std::min(tileSize, facts_.height - down * tileSize);
        bool black = false;
        for (int32_t row = 0; row < rows; ++row) {
            const uint8_t* from =
                pixels + static_cast<std::size_t>(down * tileSize + row) * stride + firstByte;
            uint8_t* to = tile.data() + static_cast<std::size_t>(row) * tileStride;
            std::memcpy(to, from, bytes);
            // Bits beyond the right edge are white, as in a located tile.
            if (bits % 8 != 0) to[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (bits % 8));
            for (std::size_t i = 0; i < bytes && !black; ++i) black = to[i] != 0;
        }
        // A tile without black keeps length 0 and gets no code. That zero is the mark blankTile()
        // and decodeTile() go by.
        Tile entry{band.code.size(), 0, false};
        if (black) {
            void* code = nullptr;
            std::size_t size = 0;
            const int result =
                cals_g4_encode(tile.data(), tileStride, tileSize, tileSize, &code, &size);
            if (result != CALS_OK) return result;
            const uint8_t* coded = static_cast<const uint8_t*>(code);
            band.code.insert(band.code.end(), coded, coded + size);
            cals_free(code);
            entry.length = static_cast<uint32_t>(size);
        }
        band.tiles.push_back(entry);
    }
    return CALS_OK;
}

// Codes a decoded page into held_ and tiles_. Each band is first built apart and the bands are
// joined in order afterwards, so the result does not depend on which thread finished first.
int CodedPage::codeTiles(const uint8_t* pixels, std::size_t stride) {
    // Rounds up so a partial tile counts: 1001 pixels give 1512 / 512 = 2 tiles, and 512 give 1.
    tilesAcross_ = (facts_.width + tileSize - 1) / tileSize;
    tilesDown_ = (facts_.height + tileSize - 1) / tileSize;
    // Bands of tiles are coded on several threads at once: the first request for a large page
    // waits for this.
    std::vector<CodedBand> bands(static_cast<std::size_t>(tilesDown_));
    std::atomic<int32_t> nextBand{0};
    auto work = [&] {
        // Each value of the counter goes to one thread, which writes only that element of bands.
        // The vector is never resized meanwhile, so no lock is needed.
        for (int32_t down = nextBand++; down < tilesDown_; down = nextBand++) {
            CodedBand& band = bands[static_cast<std::size_t>(down)];
            band.result = codeBand(pixels, stride, down, band);
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; that counts as 1.
    const unsigned helpers =
        std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), maxCodingThreads);
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: 4 cores and 3 bands start 2 extra threads.
    for (unsigned i = 1; i < std::min<unsigned>(helpers, static_cast<unsigned>(tilesDown_)); ++i)
        threads.emplace_back(work);
    work();
    // All threads must end before the bands are read below.
    for (std::thread& thread : threads) thread.join();
    std::size_t total = 0;
    for (const CodedBand& band : bands) {
        if (band.result != CALS_OK) return band.result;
        total += band.code.size();
    }
    held_.reserve(total);
    for (const CodedBand& band : bands) {
        for (Tile tile : band.tiles) {
            // Moves the offset from the band to held_, so it must happen before this band's code
            // is appended: after 900 bytes of earlier bands, offset 100 becomes 1000.
            tile.offset += held_.size();
            tiles_.push_back(tile);
        }
        held_.insert(held_.end(), band.code.begin(), band.code.end());
    }
    return CALS_OK;
}

// across and down must lie within the grid; they are not checked.
bool CodedPage::blankTile(int32_t across, int32_t down) const {
    return tiles_[static_cast<std::size_t>(down) * tilesAcross_ + across].length == 0;
}

// pixels needs room for tileBytes. Code from the file goes into a local buffer, so calls on
// several threads share nothing that changes.
int CodedPage::decodeTile(int32_t across, int32_t down, uint8_t* pixels) const {
    const Tile& tile = tiles_[static_cast<std::size_t>(down) * tilesAcross_ + across];
    if (tile.length == 0) {
        std::memset(pixels, 0, tileBytes);
        return CALS_OK;
    }
    if (file_ < 0)
        return cals_tile_decode(held_.data() + tile.offset, tile.length, 0, pixels, tileStride);
    std::vector<uint8_t> code(tile.length);
    if (!readAt(file_, tile.offset, code.data(), code.size())) return CALS_E_SHORT_READ;
    return cals_tile_decode(code.data(), code.size(), tile.uncompressed ? 1 : 0, pixels,
                            tileStride);
}

}  // namespace cals::serve
