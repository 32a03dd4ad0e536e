/*
 * Counts what a salvage kept into `page.losses` and then puts the loss into words, unless nothing
 * was lost. Rows and tiles are numbered from 1 in the words, while the counts and indexes behind
 * them start at 0.
 */
#include "export/page_losses.h"

#include <string>

namespace cals::exports {

namespace {

// Rounds down, so 999 of 1000 reads 99%, and a whole of 0 gives 0% instead of a division by zero.
std::string percent(int64_t part, int64_t whole) {
    return std::to_string(whole > 0 ? part * 100 / whole : 0) + "%";
}

// "3, 5 to 9, 12": tile numbers from 1, at most a few ranges named.
std::string tileRanges(const std::vector<bool>& kept) {
    constexpr int namedRanges = 8;
    std::string text;
    int ranges = 0;
    for (std::size_t first = 0; first < kept.size();) {
        if (kept[first]) {
            ++first;
            continue;
        }
        // With tiles kept, lost, lost, kept, first is 1 and last becomes 2, which reads "2 to 3";
        // the scan goes on at index 3.
        std::size_t last = first;
        while (last + 1 < kept.size() && !kept[last + 1]) ++last;
        // The ninth range ends the text unnamed, which bounds its length on a badly damaged page.
        if (++ranges > namedRanges) return text + " and more";
        if (!text.empty()) text += ", ";
        text += std::to_string(first + 1);
        if (last > first) text += " to " + std::to_string(last + 1);
        first = last + 1;
    }
    return text;
}

}  // namespace

void describeStreamLoss(Page& page, int32_t rowsKept) {
    Losses& losses = page.losses;
    losses.damaged = true;
    losses.rowsKept = rowsKept;
    if (rowsKept >= page.height) return;  // whole
    losses.description = "the data breaks at row " + std::to_string(rowsKept + 1) + " of " +
                         std::to_string(page.height) + ": rows " + std::to_string(rowsKept + 1) +
                         " to " + std::to_string(page.height) + " are white (kept " +
                         percent(rowsKept, page.height) + ")";
}

// An empty `tileKept` counts as nothing lost.
void describeTileLoss(Page& page, const std::vector<bool>& tileKept) {
    Losses& losses = page.losses;
    losses.damaged = true;
    losses.tilesTotal = static_cast<int32_t>(tileKept.size());
    losses.tilesKept = 0;
    for (bool kept : tileKept) losses.tilesKept += kept ? 1 : 0;
    const int32_t lost = losses.tilesTotal - losses.tilesKept;
    if (lost == 0) return;  // whole
    losses.description =
        std::string(lost == 1 ? "tile " : "tiles ") + tileRanges(tileKept) + " of " +
        std::to_string(losses.tilesTotal) + (lost == 1 ? " does" : " do") + " not decode and " +
        (lost == 1 ? "is" : "are") + " white (kept " + std::to_string(losses.tilesKept) + " of " +
        std::to_string(losses.tilesTotal) + " tiles, " +
        percent(losses.tilesKept, losses.tilesTotal) + ")";
}

}  // namespace cals::exports
