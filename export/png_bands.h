// Splits a page's PNG rows (a filter byte, then the pixels) into the bands they are compressed
// in, each on its own: long runs of rows that are blank or repeat the row above, written as
// copies of the row above without any search, and bands of the other rows for the compressor.
// A compressor searching blank rows for matches spent most of a light text page's time there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/deflate_writer.h"
#include "export/page.h"

namespace cals::exports {

struct PngBand {
    int32_t top = 0;
    int32_t rows = 0;
    bool repeats = false;  // every row blank or the same as the row above it
};

// What a row is, as flags.
enum RowFlag : uint8_t { blankRow = 1, sameAsRowAbove = 2 };

struct PngPlan {
    std::vector<PngBand> bands;  // top to bottom
    std::vector<uint8_t> rows;   // each row's flags
};

// The bands of `page`, none of the compressor's larger than `maxBandBytes` of PNG rows. A run
// of repeating rows becomes a band of its own from `minRepeatRows` rows on.
PngPlan planPngBands(const Page& page, std::size_t maxBandBytes, int32_t minRepeatRows);

// How a blank row that follows a blank row is written: copied from the row above (a long
// reach, cheap where rows are narrow), or as its own white run (where rows are wide).
enum class BlankRows { copied, writtenOut };

// The copies (and literals) that write a repeating band's rows of `rowBytes` pixel bytes,
// given the rows above it.
std::vector<DeflateToken> repeatTokensOf(const PngPlan& plan, const PngBand& band,
                                         std::size_t rowBytes, BlankRows blankRows);

}  // namespace cals::exports
