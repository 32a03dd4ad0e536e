// The public API on memory: identification, loading and locating of any bytes, and, when the
// file loads, its located pieces decoded one by one to the very pixels of the load.
#include <cstring>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

namespace harness {
namespace {

// Puts any bytes through identify, load and locate and holds the three answers against each other.
// Broken rules gather in one Findings, whose text is the result and stays empty when nothing is
// wrong. A located layout first has its table checked; if that is sound and the file also loaded,
// its pieces are decoded straight from the input and compared with the loaded pixels. That order
// matters, because the decoding steps index the input and the image by the numbers checked before.
constexpr int32_t tileRowBytes = CALS_TILE_SIZE / 8;

// Compares width pixels and leaves out the padding bits after them, which two decoders may fill
// differently.
bool sameBits(const uint8_t* a, const uint8_t* b, int32_t width) {
    const std::size_t whole = static_cast<std::size_t>(width) / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    const int rest = width % 8;
    // Keeps the top rest bits: for rest = 3, 0xFF00 >> 3 is 0x1FE0, and its low byte 0xE0 covers
    // three pixels. The test for 0 comes first because a row of whole bytes may have no byte at
    // a[whole].
    return rest == 0 || ((a[whole] ^ b[whole]) & (0xFF00u >> rest) & 0xFFu) == 0;
}

void checkStream(const uint8_t* data, const cals_layout& layout, const cals_image& image,
                 Findings& findings) {
    // checkLayout has already required exactly one piece for a layout without tiles.
    const cals_piece& piece = layout.pieces[0];
    const std::size_t stride = static_cast<std::size_t>(image.stride);
    // Uses the stride of the loaded image, so one row offset serves both buffers.
    std::vector<uint8_t> rows(stride * static_cast<std::size_t>(image.height));
    int result = cals_g4_decode(data + piece.offset, piece.length, image.width, image.height,
                                rows.data(), stride);
    findings.require(result == CALS_OK, "the located stream does not decode");
    if (result != CALS_OK) return;
    for (int32_t y = 0; y < image.height; ++y) {
        if (!sameBits(rows.data() + y * stride, image.pixels + y * stride, image.width)) {
            findings.require(false, "the located stream decodes to other pixels");
            return;
        }
    }
}

void checkTiles(const uint8_t* data, const cals_layout& layout, const cals_image& image,
                Findings& findings) {
    // One buffer serves all tiles, so each must be compared before the next is decoded.
    std::vector<uint8_t> tile(static_cast<std::size_t>(tileRowBytes) * CALS_TILE_SIZE);
    for (int32_t row = 0; row < layout.tiles_down; ++row) {
        for (int32_t column = 0; column < layout.tiles_across; ++column) {
            // Pieces are in row order: with 3 tiles across, row 1 and column 2 give piece 5.
            const cals_piece& piece = layout.pieces[row * layout.tiles_across + column];
            int result = cals_tile_decode(data + piece.offset, piece.length, piece.uncompressed,
                                          tile.data(), tileRowBytes);
            findings.require(result == CALS_OK, "a located tile does not decode");
            if (result != CALS_OK) return;
            const int32_t left = column * CALS_TILE_SIZE;
            // A tile on the right edge may reach past the image: if the image is 100 pixels wider
            // than one tile, column 1 compares 100. The row loop stops at the bottom edge in the
            // same way.
            const int32_t width = std::min(CALS_TILE_SIZE, image.width - left);
            for (int32_t y = 0; y < CALS_TILE_SIZE && row * CALS_TILE_SIZE + y < image.height;
                 ++y) {
                const uint8_t* loaded =
                    image.pixels +
                    static_cast<std::size_t>(row * CALS_TILE_SIZE + y) * image.stride + left / 8;
                if (!sameBits(tile.data() + y * tileRowBytes, loaded, width)) {
                    findings.require(false, "a located tile decodes to other pixels");
                    return;
                }
            }
        }
    }
}

void checkLayout(const uint8_t* data, std::size_t size, const cals_layout& layout,
                 const cals_image* image, Findings& findings) {
    for (std::size_t i = 0; i < layout.piece_count; ++i) {
        const cals_piece& piece = layout.pieces[i];
        findings.require(piece.offset + piece.length <= size, "a piece lies outside the input");
    }
    for (std::size_t i = 0; i < layout.record_count; ++i) {
        findings.require(layout.records[i].keyword && layout.records[i].value,
                         "a record without text");
    }
    const std::size_t expected =
        layout.tiled ? static_cast<std::size_t>(layout.tiles_across) * layout.tiles_down : 1;
    findings.require(layout.piece_count == expected, "the pieces do not fill the layout");
    // The findings are shared with runApiInput, so a rule broken before this call also stops the
    // decoding.
    if (image == nullptr || !findings.text().empty()) return;
    // Both decoding checks take their bounds from the image, so the sizes must agree before either
    // runs.
    findings.require(layout.info.width == image->width && layout.info.height == image->height,
                     "the layout and the load differ in size");
    if (!findings.text().empty()) return;
    if (layout.tiled) {
        checkTiles(data, layout, *image, findings);
    } else {
        checkStream(data, layout, *image, findings);
    }
}

}  // namespace

std::string runApiInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    cals_info info{};
    const int identified = cals_identify_memory(data, size, &info);
    findings.require(identified == CALS_OK || identified < 0, "identify: a positive failure");

    // Bounds the pixels and threads of a load, so an input that claims a huge page cannot exhaust
    // the run.
    const cals_load_options options{static_cast<uint64_t>(harnessPixelLimit), harnessThreads};
    cals_image image{};
    const int loaded = cals_load_memory(data, size, &options, &image);
    if (loaded == CALS_OK) {
        findings.require(identified == CALS_OK, "loads, but does not identify");
        findings.require(image.pixels != nullptr && image.width > 0 && image.height > 0 &&
                             image.stride >= (image.width + 7) / 8,
                         "a load without proper pixels");
    } else {
        findings.require(loaded < 0, "load: a positive failure");
        findings.require(image.pixels == nullptr && image.records == nullptr,
                         "a failed load left an image");
    }

    // Located whether or not the load succeeded, so the table is also checked for files that do
    // not load.
    cals_layout layout{};
    const int located = cals_locate_memory(data, size, &layout);
    if (located == CALS_OK) {
        checkLayout(data, size, layout, loaded == CALS_OK ? &image : nullptr, findings);
    } else {
        findings.require(located < 0 && layout.pieces == nullptr, "a failed locate left pieces");
    }
    // Required in one direction only: locating is not given the pixel limit, so it may succeed
    // where the load is refused.
    if (loaded == CALS_OK) findings.require(located == CALS_OK, "loads, but does not locate");
    // Both are freed on every path; they start zeroed, and a failed call must leave no pieces or
    // pixels in them.
    cals_layout_free(&layout);
    cals_image_free(&image);
    return findings.text();
}

}  // namespace harness
