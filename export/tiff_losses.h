// What a salvage of a TIFF page could not decode, strip by strip or tile by tile, whatever the
// compression: the areas left white and how many pieces lost rows, said in the page's losses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"
#include "export/tiff_fields.h"

namespace cals::exports {

struct WhiteArea {
    uint32_t left = 0, top = 0, width = 0, rows = 0;
};

struct TiffSalvage {
    bool on = false;
    std::vector<WhiteArea> white;
    int32_t broken = 0;  // strips or tiles
    int32_t total = 0;
    std::string reason;  // the decoder's words on the first piece that broke, or ""
};

// Makes `area` of the page white (0), within the page.
void clearArea(Page& page, const WhiteArea& area);

// Leaves white what the salvage lost, once the page's photometric has been applied, and says
// in the page's losses how much of it was kept.
void describeTiffLoss(const TiffFields& fields, const TiffSalvage& salvage, Page& page);

}  // namespace cals::exports
