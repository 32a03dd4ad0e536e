// The filter's formats through the public library: identification and loading from a path,
// with the CALS text records.
#include "tools/filter_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "tools/messages.h"

namespace {

// The host's FileInfo of an identified file, as fltInfo fills it.
FileInfo fileInfoOf(const cals_info& info) {
    // The zero fill also terminates the name: strncpy below copies at most one byte less than the
    // field holds, so its last byte stays 0 even when a long name is cut.
    FileInfo described;
    std::memset(&described, 0, sizeof described);
    described.format = info.format;
    described.width = info.width;
    described.height = info.height;
    described.bitsPerPixel = 1;
    // Rows padded to 4 bytes, counted in 32 bits as the host record does.
    described.imageBytes =
        (static_cast<uint32_t>(info.width) + 31u) / 32u * 4u * static_cast<uint32_t>(info.height);
    // A format without a name gives null here and leaves the name empty.
    const char* name = cals_format_name(info.format);
    if (name) std::strncpy(described.name, name, sizeof described.name - 1);
    described.viewPerspective = info.view_perspective;
    described.xResolution = info.x_dpi;
    described.yResolution = info.y_dpi;
    return described;
}

}  // namespace

// The result decides what is filled in: a failed open gives only openFailed and systemError, any
// other failure leaves info zeroed, and a warning is passed on with success and failure alike.
FilterIdentity identifyWithFilter(const std::string& path) {
    FilterIdentity identity;
    // Cleared so that a value left by earlier work is not reported as the reason for a failed
    // open.
    errno = 0;
    cals_info info{};
    identity.result = cals_identify_file(path.c_str(), &info);
    if (identity.result == CALS_E_OPEN_FAILED) {
        identity.openFailed = true;
        identity.systemError = errno;
        return identity;
    }
    if (identity.result == CALS_OK) identity.info = fileInfoOf(info);
    if (const char* warning = cals_last_warning_message()) identity.readWarning = warning;
    return identity;
}

Outcome loadWithFilter(const std::string& path, const ReadSettings& settings, HostBitmap& image) {
    // A negative limit would become a huge unsigned one in the cast, so zero and everything below
    // it are passed as 0.
    const uint64_t limit = settings.maxPixels > 0 ? static_cast<uint64_t>(settings.maxPixels) : 0;
    const cals_load_options options{limit, settings.codecThreads};
    cals_image loaded{};
    int result = cals_load_file(path.c_str(), &options, &loaded);
    if (result != CALS_OK) return Outcome::failure(describeFilterResult(result), result);
    // Reached only after a successful load, so a failure leaves the caller's image as it was. From
    // here the image owns the loaded pixels.
    image.adopt(loaded);
    return Outcome::success();
}

namespace {

// A Type 1 page larger than this is not searched for its damaged row.
constexpr std::size_t largestSearchedPage = std::size_t(1) << 28;

// Tiles are numbered along each row of tiles, from 0 here and from 1 in the text. With 512-pixel
// tiles, 6 across, index 6 gives 6 / 6 = 1 and 6 % 6 = 0: tile 7, rows 513 to 1024, columns 1 to
// 512. The last row and column of tiles are cut to the image's own size. tiles_across must not be
// 0.
std::string tileWhere(const cals_layout& layout, std::size_t tile) {
    const std::size_t across = static_cast<std::size_t>(layout.tiles_across);
    const int64_t top = static_cast<int64_t>(tile / across) * CALS_TILE_SIZE;
    const int64_t left = static_cast<int64_t>(tile % across) * CALS_TILE_SIZE;
    const int64_t bottom = std::min<int64_t>(top + CALS_TILE_SIZE, layout.info.height);
    const int64_t right = std::min<int64_t>(left + CALS_TILE_SIZE, layout.info.width);
    return "in tile " + std::to_string(tile + 1) + " of " + std::to_string(layout.piece_count) +
           " (rows " + std::to_string(top + 1) + " to " + std::to_string(bottom) + ", columns " +
           std::to_string(left + 1) + " to " + std::to_string(right) + ")";
}

// Decodes the tiles in order into one reused buffer and stops at the first that fails; only the
// result codes matter, the pixels are thrown away.
std::string locateDamagedTile(const cals_layout& layout, const std::string& bytes) {
    std::vector<uint8_t> pixels(CALS_TILE_SIZE * (CALS_TILE_SIZE / 8));
    for (std::size_t tile = 0; tile < layout.piece_count; ++tile) {
        const cals_piece& piece = layout.pieces[tile];
        // A tile without coded bytes has nothing to decode and so cannot be the damaged one.
        if (piece.length == 0) continue;
        int result = cals_tile_decode(bytes.data() + piece.offset, piece.length, piece.uncompressed,
                                      pixels.data(), CALS_TILE_SIZE / 8);
        if (result != CALS_OK) return tileWhere(layout, tile);
    }
    return "";
}

// The stream decodes its first rows while they are whole: the first row count that fails,
// found by halving, is where the data breaks.
std::string locateDamagedRow(const cals_layout& layout, const std::string& bytes) {
    const cals_piece& stream = layout.pieces[0];
    const int32_t width = layout.info.width;
    const int32_t height = layout.info.height;
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    // Tested before the buffer is made: the size must be positive for the casts to hold, and the
    // limit counts bytes of packed rows, not pixels.
    if (width <= 0 || height <= 0 ||
        stride * static_cast<std::size_t>(height) > largestSearchedPage)
        return "";
    std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(height));
    // Each call decodes again from the first row into the same buffer, so a trial does not depend
    // on the one before it.
    auto decodes = [&](int32_t rows) {
        return cals_g4_decode(bytes.data() + stream.offset, stream.length, width, rows,
                              pixels.data(), stride) == CALS_OK;
    };
    // A page that decodes in full has no break to find. Past this line the full height is known to
    // fail, which the search relies on.
    if (decodes(height)) return "";
    int32_t good = 0;  // rows known to decode
    int32_t bad = height;
    // good rows decode and bad rows fail on each turn, until the two are neighbours. For 1100 rows
    // broken at row 349 the trials are 550, 275, 412, 343, 377, 360, 351, 347, 349 and 348, which
    // ends with good 348 and bad 349.
    while (bad - good > 1) {
        int32_t middle = good + (bad - good) / 2;
        (decodes(middle) ? good : bad) = middle;
    }
    // The smallest failing row count is also the number, from 1, of the row that broke it.
    return "at row " + std::to_string(bad) + " of " + std::to_string(height);
}

}  // namespace

// The layout gives offsets into the file, so the whole file is read again to have the bytes they
// point to. Untiled data in several pieces is not searched and gives "".
std::string locateDamage(const std::string& path) {
    cals_layout layout;
    if (cals_locate_file(path.c_str(), &layout) != CALS_OK) return "";
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string where;
    if (layout.piece_count > 0 && layout.tiled) {
        where = locateDamagedTile(layout, bytes);
    } else if (layout.piece_count == 1) {
        where = locateDamagedRow(layout, bytes);
    }
    // The pieces belong to the layout, so it is freed only after the search; where holds its own
    // text.
    cals_layout_free(&layout);
    return where;
}
