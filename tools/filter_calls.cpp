#include "tools/filter_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "filter/entry_points.h"
#include "host/file_service.h"
#include "platform/codec_results.h"
#include "tools/messages.h"

FilterIdentity identifyWithFilter(const std::string& path) {
    FilterIdentity identity;
    errno = 0;
    int32_t file = fileOpen(path.c_str(), fileFlagsForLoad, fileModeRead);
    if (file < 0) {
        identity.openFailed = true;
        identity.systemError = errno;
        identity.result = resultOpenFailed;
        return identity;
    }
    InfoRequest request;
    std::memset(&request, 0, sizeof request);
    request.file = file;
    request.info = &identity.info;
    identity.result = fltInfo(&request);
    fileClose(file);
    return identity;
}

Outcome loadWithFilter(const std::string& path, const ReadSettings& settings, HostBitmap& image) {
    FileInfo info;
    std::memset(&info, 0, sizeof info);
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.bitmap = &image.record();
    // The host record holds 32 bits; a larger limit is the codec's default, which is the
    // largest that calstool takes, and the caller checks the size itself.
    request.loadParam1 =
        settings.maxPixels <= INT32_MAX ? static_cast<int32_t>(settings.maxPixels) : 0;
    request.loadParam2 = settings.codecThreads;
    request.info = &info;
    ResultCode result = fltLoad(&request);
    if (result != resultSuccess) return Outcome::failure(describeFilterResult(result));
    if (!image.hasPixels())
        return Outcome::failure("the filter reported success but gave no image");
    return Outcome::success();
}

Outcome saveWithFilter(const std::string& path, ImageFormat format, const WriteSettings& settings,
                       HostBitmap& image) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.bitmap = &image.record();
    request.bitsPerPixel = 1;
    request.format = hostFormatCode(format);
    request.saveParam1 = settings.codecThreads;
    errno = 0;
    ResultCode result = fltSave(&request);
    // The codec's save result reaches the host unchanged; any positive value is a success.
    if (result >= resultSuccess) return Outcome::success();
    int cause = errno;
    bool writeFailed =
        result == resultWriteFailed || result == resultCreateFailed || result == codecShortWrite;
    if (writeFailed && cause != 0)
        return Outcome::failure("cannot write the file: " + describeSystemError(cause) + "; " +
                                describeFilterResult(result));
    return Outcome::failure(describeFilterResult(result));
}

namespace {

// A Type 1 page larger than this is not searched for its damaged row.
constexpr std::size_t largestSearchedPage = std::size_t(1) << 28;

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

std::string locateDamagedTile(const cals_layout& layout, const std::string& bytes) {
    std::vector<uint8_t> pixels(CALS_TILE_SIZE * (CALS_TILE_SIZE / 8));
    for (std::size_t tile = 0; tile < layout.piece_count; ++tile) {
        const cals_piece& piece = layout.pieces[tile];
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
    if (width <= 0 || height <= 0 ||
        stride * static_cast<std::size_t>(height) > largestSearchedPage)
        return "";
    std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(height));
    auto decodes = [&](int32_t rows) {
        return cals_g4_decode(bytes.data() + stream.offset, stream.length, width, rows,
                              pixels.data(), stride) == CALS_OK;
    };
    if (decodes(height)) return "";
    int32_t good = 0;  // rows known to decode
    int32_t bad = height;
    while (bad - good > 1) {
        int32_t middle = good + (bad - good) / 2;
        (decodes(middle) ? good : bad) = middle;
    }
    return "at row " + std::to_string(bad) + " of " + std::to_string(height);
}

}  // namespace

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
    cals_layout_free(&layout);
    return where;
}
