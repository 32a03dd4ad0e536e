/*
 * Sorts a page's rows into runs that can be written as copies and stretches that a compressor must
 * search. When the row size allows copies, planPngBands flags the rows, cuts the page at long runs
 * of flagged ones and hands what lies between to addCompressedBands, so that the bands cover the
 * page from top to bottom without gaps. repeatTokensOf later reads the same flags to turn one
 * repeating band into deflate tokens.
 */
#include "export/png_bands.h"

#include <algorithm>
#include <cstring>

#include "export/deflate_tables.h"

namespace cals::exports {

namespace {

constexpr uint8_t whiteByte = 0xFF;  // PNG's gray: 1 is white
constexpr uint32_t longestCopy = 1u << 30;

// The first byte is 0 and each byte equals the next, so the whole row is 0. `bytes` must be at
// least 1, or the length wraps.
bool isBlank(const uint8_t* row, std::size_t bytes) {
    return row[0] == 0 && std::memcmp(row, row + 1, bytes - 1) == 0;
}

// A blank row is the same as the row above when that one is blank too; only rows with ink
// are compared.
std::vector<uint8_t> flagsOfRows(const Page& page) {
    const std::size_t rowBytes = page.rowBytes();
    std::vector<uint8_t> flags(static_cast<std::size_t>(page.height), 0);
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        const auto at = static_cast<std::size_t>(y);
        const uint8_t above = y > 0 ? flags[at - 1] : 0;
        if (isBlank(row, rowBytes)) {
            flags[at] = (above & blankRow) != 0 ? blankRow | sameAsRowAbove : blankRow;
        } else if (y > 0 && (above & blankRow) == 0 &&
                   std::memcmp(row, row - page.stride, rowBytes) == 0) {
            flags[at] = sameAsRowAbove;
        }
    }
    return flags;
}

// A copy of the row above reaches one PNG row back, and must be at least 3 bytes long.
bool rowsCanBeCopied(const Page& page) {
    const std::size_t pngRowBytes = page.rowBytes() + 1;
    return pngRowBytes >= 3 && pngRowBytes <= static_cast<std::size_t>(deflate::maxDistance);
}

// Rows [top, end) in as few bands of the compressor's as fit, of near equal size.
void addCompressedBands(int32_t top, int32_t end, int32_t maxRows, std::vector<PngBand>& bands) {
    if (end <= top) return;
    const int32_t rows = end - top;
    // Rounding up twice evens out the bands within the limit: 1000 rows at 300 a band give 4 bands
    // of 250, not three of 300 and one of 100.
    const int32_t count = (rows + maxRows - 1) / maxRows;
    const int32_t rowsPerBand = (rows + count - 1) / count;
    for (int32_t at = top; at < end; at += rowsPerBand)
        bands.push_back(PngBand{at, std::min(rowsPerBand, end - at), false});
}

}  // namespace

PngPlan planPngBands(const Page& page, std::size_t maxBandBytes, int32_t minRepeatRows) {
    const std::size_t pngRowBytes = page.rowBytes() + 1;
    // A band gets at least one row, even when that row alone is larger than maxBandBytes.
    const auto maxRows = static_cast<int32_t>(std::max<std::size_t>(
        1,
        std::min<std::size_t>(maxBandBytes / pngRowBytes, static_cast<std::size_t>(page.height))));
    PngPlan plan;
    int32_t compressedTop = 0;
    if (rowsCanBeCopied(page)) {
        plan.rows = flagsOfRows(page);
        auto repeats = [&](int32_t y) { return plan.rows[static_cast<std::size_t>(y)] != 0; };
        for (int32_t y = 0; y < page.height;) {
            if (!repeats(y)) {
                ++y;
                continue;
            }
            const int32_t runTop = y;
            while (y < page.height && repeats(y)) ++y;
            // A short run stays with the rows around it: compressedTop does not move, so the next
            // compressed stretch takes it in.
            if (y - runTop < minRepeatRows) continue;
            addCompressedBands(compressedTop, runTop, maxRows, plan.bands);
            plan.bands.push_back(PngBand{runTop, y - runTop, true});
            compressedTop = y;
        }
    }
    addCompressedBands(compressedTop, page.height, maxRows, plan.bands);
    return plan;
}

std::vector<DeflateToken> repeatTokensOf(const PngPlan& plan, const PngBand& band,
                                         std::size_t rowBytes, BlankRows blankRows) {
    const auto pngRowBytes = static_cast<uint32_t>(rowBytes + 1);
    std::vector<DeflateToken> tokens;
    uint32_t copied = 0;
    auto endCopy = [&] {
        if (copied != 0) tokens.push_back(copyToken(copied, pngRowBytes));
        copied = 0;
    };
    for (int32_t y = band.top; y < band.top + band.rows; ++y) {
        const uint8_t flags = plan.rows[static_cast<std::size_t>(y)];
        // A copy may be longer than its distance, so one can span many rows. In the band's first
        // row it reaches into the band above, which must come before this one in the stream.
        const bool copy = (flags & sameAsRowAbove) != 0 &&
                          ((flags & blankRow) == 0 || blankRows == BlankRows::copied);
        if (copy) {
            // Ending the copy here keeps the 32-bit count from overflowing.
            if (copied > longestCopy) endCopy();
            copied += pngRowBytes;
            continue;
        }
        // The filter byte, then white.
        endCopy();
        tokens.push_back(literalToken(0));
        tokens.push_back(literalToken(whiteByte));
        // Deflate's shortest match is 3 bytes: 10 pixel bytes become 0, one white and a copy of 9
        // at distance 1, while 3 pixel bytes become 0 and three whites.
        if (rowBytes - 1 >= 3) {
            tokens.push_back(copyToken(static_cast<uint32_t>(rowBytes - 1), 1));
        } else {
            for (std::size_t i = 1; i < rowBytes; ++i) tokens.push_back(literalToken(whiteByte));
        }
    }
    endCopy();
    return tokens;
}

}  // namespace cals::exports
