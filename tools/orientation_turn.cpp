/*
 * Checks the viewPerspective, lets the library turn the pixels into a second bitmap of the right
 * shape, and puts that in place of the image only once the turn has succeeded, so a failure leaves
 * the caller's pixels as they were.
 */
#include "tools/orientation_turn.h"

#include <calsfilter/calsfilter.h>

#include <cstddef>
#include <utility>

#include "tools/messages.h"

Outcome turnUpright(HostBitmap& image) {
    int32_t view = image.record().viewPerspective;
    if (view < 0 || view > 8) {
        return Outcome::failure("viewPerspective " + std::to_string(view) +
                                " stands for no orientation");
    }
    if (view == 0 || view == 6) {
        image.record().viewPerspective = 0;
        return Outcome::success();
    }
    // The view is now 1 to 5, 7 or 8. Where the turn swaps the sides, 2000 by 3000 stored pixels
    // need a bitmap of 3000 by 2000.
    cals_orientation facts{};
    cals_orientation_of(view, &facts);
    HostBitmap upright;
    int32_t allocated = facts.swaps_sides ? upright.allocate(image.height(), image.width())
                                          : upright.allocate(image.width(), image.height());
    // allocate reports success as 1, unlike the turn below, which returns CALS_OK.
    if (allocated != 1) return Outcome::failure(describeFilterResult(allocated));
    upright.record().resolution = image.record().resolution;
    upright.record().viewPerspective = 0;
    // The library's one turn.
    const int turned = cals_turn_upright(image.row(0), static_cast<std::size_t>(image.stride()),
                                         image.width(), image.height(), view, upright.row(0),
                                         static_cast<std::size_t>(upright.stride()));
    if (turned != CALS_OK) return Outcome::failure(describeFilterResult(turned));
    image = std::move(upright);
    return Outcome::success();
}
