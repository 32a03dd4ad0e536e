/*
 * Serves decoded pixels of an open file by stored position, keeping recently used pieces in a
 * fixed number of slots. A lookup first searches the kept pieces; on a miss it takes a slot, reads
 * the coded bytes and decodes them as a tile or as the whole page. A use counter orders the slots
 * for eviction. Lookups move the file position and change the slots, so a returned piece is valid
 * only until a later lookup reuses its slot.
 */
#include "gdal/stored_page.h"

#include <cpl_error.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace cals_gdal {

namespace {

// One bit per pixel: 512 / 8 = 64 bytes per tile row.
constexpr std::size_t tileStride = CALS_TILE_SIZE / 8;

void reportFailure(const std::string& name, const char* what, int result) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s: %s (result %d)", name.c_str(), what,
             cals_reason(result), result);
}

}  // namespace

StoredPage::StoredPage(VSILFILE* file, const cals_layout& layout, std::string name)
    : file_(file), layout_(layout), name_(std::move(name)) {
    // Kept in place: a piece handed out stays where it is until it is evicted.
    const auto longestSide =
        static_cast<std::size_t>(std::max(layout_.tiles_across, layout_.tiles_down));
    // The vector must not grow past this capacity, as reallocation would move pieces already
    // handed out. A page 40 tiles wide and 10 down keeps 80; one 20 wide keeps the minimum of 64.
    kept_.reserve(tiled() ? std::max(fewestKeptTiles, 2 * longestSide) : 1);
}

StoredPage::~StoredPage() {
    cals_layout_free(&layout_);
    if (file_ != nullptr) VSIFCloseL(file_);
}

const DecodedPiece* StoredPage::pieceAt(int32_t x, int32_t y) {
    // With 3 tiles across, pixel (600, 1100) is in tile row 2 and column 1, so in piece 2 * 3 + 1
    // = 7. An untiled page always gives 0.
    const int32_t index = (y / pieceHeight()) * piecesAcross() + x / pieceWidth();
    return decodedPiece(index);
}

const DecodedPiece* StoredPage::decodedPiece(int32_t index) {
    for (DecodedPiece& kept : kept_) {
        if (kept.index == index) {
            kept.lastUse = ++uses_;
            return &kept;
        }
    }
    DecodedPiece* slot = slotForPiece(index);
    if (slot == nullptr) return nullptr;
    const bool decoded = tiled() ? decodeTile(index, slot) : decodePage(slot);
    if (!decoded) {
        // The slot may hold half-decoded pixels, so it must not match a later search. Its old
        // `lastUse` stays, which leaves it early in line for reuse.
        slot->index = -1;
        return nullptr;
    }
    slot->index = index;
    slot->lastUse = ++uses_;
    return slot;
}

// A free slot while fewer pieces than reserved are kept, else the one used longest ago.
DecodedPiece* StoredPage::slotForPiece(int32_t index) {
    // Checked before a slot is taken, so that a bad index evicts nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= layout_.piece_count) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s: no piece %d in the file", name_.c_str(), index);
        return nullptr;
    }
    // Slots are added only within the capacity, so existing pieces stay in place.
    if (kept_.size() < kept_.capacity()) {
        kept_.emplace_back();
        return &kept_.back();
    }
    return &*std::min_element(
        kept_.begin(), kept_.end(),
        [](const DecodedPiece& a, const DecodedPiece& b) { return a.lastUse < b.lastUse; });
}

bool StoredPage::readPiece(const cals_piece& piece, std::vector<uint8_t>* bytes) {
    try {
        bytes->resize(piece.length);
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "%s: no memory for %u coded bytes", name_.c_str(),
                 piece.length);
        return false;
    }
    // An empty piece needs no seek; decodeTile takes it as white.
    if (piece.length == 0) return true;
    if (VSIFSeekL(file_, piece.offset, SEEK_SET) != 0 ||
        VSIFReadL(bytes->data(), 1, piece.length, file_) != piece.length) {
        CPLError(CE_Failure, CPLE_FileIO,
                 "%s: the file ends before the coded data at byte %llu (%u bytes) does",
                 name_.c_str(), static_cast<unsigned long long>(piece.offset), piece.length);
        return false;
    }
    return true;
}

bool StoredPage::decodeTile(int32_t index, DecodedPiece* slot) {
    const cals_piece& piece = layout_.pieces[index];
    std::vector<uint8_t> coded;
    if (!readPiece(piece, &coded)) return false;
    slot->stride = tileStride;
    // Clearing also wipes the tile that held this slot before; zero bits are white.
    slot->pixels.assign(tileStride * CALS_TILE_SIZE, 0);
    if (piece.length == 0) return true;  // an all-white tile
    const int result = cals_tile_decode(coded.data(), coded.size(), piece.uncompressed,
                                        slot->pixels.data(), slot->stride);
    if (result != CALS_OK) {
        const std::string what = "tile " + std::to_string(index);
        reportFailure(name_, what.c_str(), result);
        return false;
    }
    return true;
}

bool StoredPage::decodePage(DecodedPiece* slot) {
    // Only an oversized page or a decoding failure is remembered. After a failed read or
    // allocation, the next call tries again.
    if (pageFailure_ != CALS_OK) {
        reportFailure(name_, "the page", pageFailure_);
        return false;
    }
    // Multiplied in 64 bits, as 40000 x 60000 pixels would already overflow an int32_t.
    const uint64_t pixels = static_cast<uint64_t>(width()) * static_cast<uint64_t>(height());
    if (pixels > maxPagePixels) {
        pageFailure_ = CALS_E_IMAGE_TOO_LARGE;
        reportFailure(name_, "the page", pageFailure_);
        return false;
    }
    std::vector<uint8_t> coded;
    if (layout_.piece_count != 1 || !readPiece(layout_.pieces[0], &coded)) return false;
    // Rows are padded to whole bytes only: 1729 pixels take 217 bytes.
    slot->stride = (static_cast<std::size_t>(width()) + 7) / 8;
    try {
        slot->pixels.assign(slot->stride * static_cast<std::size_t>(height()), 0);
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "%s: no memory for a page of %d x %d pixels",
                 name_.c_str(), width(), height());
        return false;
    }
    const int result = cals_g4_decode(coded.data(), coded.size(), width(), height(),
                                      slot->pixels.data(), slot->stride);
    if (result != CALS_OK) {
        pageFailure_ = result;
        // Assigning a new vector gives the page's memory back, which clear() would keep allocated.
        slot->pixels = std::vector<uint8_t>();
        reportFailure(name_, "the page", result);
        return false;
    }
    return true;
}

}  // namespace cals_gdal
