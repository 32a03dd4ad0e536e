/*
 * Puts into words the orientation and resolution that a PBM would lose, reading both from the
 * image's record and leaving the pixels alone.
 */
#include "tools/conversion_notes.h"

#include "host/orientation.h"
#include "tools/orientations.h"

std::vector<std::string> pbmNotes(const HostBitmap& image) {
    std::vector<std::string> notes;
    const int32_t view = image.record().viewPerspective;
    if (view != 0 && view != viewPerspectiveWithoutOrientation) {
        notes.push_back(
            "pbm records no orientation: the stored pixels are written as they stand "
            "(rorient " +
            rorientText(view) + "); --upright turns them upright");
    }
    const int32_t across = image.record().resolution;
    // Zero or less means that no resolution is known, so nothing is lost.
    if (across > 0)
        notes.push_back("PBM records no resolution: " + std::to_string(across) +
                        " dpi is not kept");
    return notes;
}
