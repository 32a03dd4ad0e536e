/*
 * Compares a page with what a format can hold and adds a note for what would be lost.
 * notesOfWriting first works out the resolution, width and orientation as they will stand after an
 * upright turn, then passes them to the note functions, which append to one list in the order
 * orientation, resolution, width, records. The small predicates on top decide what each format
 * keeps, so a new format has to be weighed in each of them.
 */
#include "export/page_notes.h"

#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_export.h>

#include <utility>

namespace cals::exports {

namespace {

bool isCals(int32_t format) {
    return format == CALS_FORMAT_TYPE1 || format == CALS_FORMAT_TYPE2;
}

// A PDF page is shown upright: turned by /Rotate, or its pixels turned.
bool keepsOrientation(int32_t format) {
    return isCals(format) || format == CALS_EXPORT_TIFF || format == CALS_EXPORT_PDF;
}

bool keepsTwoResolutions(int32_t format) {
    return format == CALS_EXPORT_TIFF || format == CALS_EXPORT_PNG || format == CALS_EXPORT_PDF;
}

// Names the formats that do not keep them, so a value not listed here counts as keeping the
// records.
bool keepsDocumentRecords(int32_t format) {
    return format != CALS_EXPORT_PNG && format != CALS_FORMAT_G4TILE;
}

const char* formatName(int32_t format) {
    switch (format) {
        case CALS_FORMAT_TYPE1:
            return "cals1";
        case CALS_FORMAT_TYPE2:
            return "cals2";
        case CALS_FORMAT_G4TILE:
            return "g4tile";
        case CALS_EXPORT_TIFF:
            return "tiff";
        case CALS_EXPORT_PDF:
            return "pdf";
        default:
            return "png";
    }
}

std::string dpi(int32_t value) {
    return std::to_string(value) + " dpi";
}

// A viewPerspective that the library refuses counts as one that does not swap.
bool swapsSides(int32_t viewPerspective) {
    cals_orientation facts{};
    return cals_orientation_of(viewPerspective, &facts) == CALS_OK && facts.swaps_sides != 0;
}

void noteOrientation(int32_t view, int32_t format, std::vector<PageNote>& notes) {
    if (view == 0 || view == 6 || keepsOrientation(format)) return;
    notes.push_back({CALS_NOTE_NO_ORIENTATION,
                     std::string(formatName(format)) +
                         " records no orientation: the stored pixels are written as they stand "
                         "(rorient " +
                         cals_rorient_text(view) + ")"});
}

void noteResolution(int32_t across, int32_t down, int32_t format, std::vector<PageNote>& notes) {
    // With no resolution across there is nothing to compare or round, so this note excludes the
    // two below.
    if (across <= 0) {
        const char* says = isCals(format)                 ? ": the CALS header says 200 dpi"
                           : format == CALS_FORMAT_G4TILE ? ": the Group 4 tile file says 200 dpi"
                                                          : ", so none is written";
        notes.push_back(
            {CALS_NOTE_NO_RESOLUTION, std::string("the input records no resolution") + says});
        return;
    }
    // A `down` of 0 is not known and so is no difference. A page of 200 x 300 dpi gets no note for
    // PNG, but for a CALS format it is told that 200 dpi is recorded both ways.
    if (down > 0 && down != across && !keepsTwoResolutions(format)) {
        notes.push_back({CALS_NOTE_ONE_RESOLUTION,
                         "the resolution differs across and down (" + std::to_string(across) +
                             " x " + dpi(down) + "): " + formatName(format) + " records one, " +
                             dpi(across) + " both ways"});
    }
    // Looks at `across` alone and does not exclude the note above, so one page can get both.
    if (isCals(format) && cals_density_of(across) != across) {
        notes.push_back({CALS_NOTE_DENSITY_ROUNDED,
                         "a CALS header records 200, 240, 300, 400, 600 or 1200 dpi: " +
                             dpi(across) + " is rounded to " + dpi(cals_density_of(across))});
    }
}

void noteWidth(int32_t width, int32_t format, std::vector<PageNote>& notes) {
    // A width of 1001 loads back as (1001 + 7) / 8 * 8 = 1008 pixels, with 8 - 1001 % 8 = 7 white
    // columns.
    if (format != CALS_FORMAT_G4TILE || width % 8 == 0) return;
    notes.push_back({CALS_NOTE_WIDTH_ROUNDED,
                     "the Group 4 tile file records the width in whole bytes: it loads back " +
                         std::to_string((width + 7) / 8 * 8) + " pixels wide, with " +
                         std::to_string(8 - width % 8) + " white columns at the right"});
}

// Foreign records are reported for every format, since none takes them. Known ones are reported
// only where the format drops them, and the values NONE and, for doccls, UNCLASS are passed over.
void noteRecords(const std::vector<Record>& records, int32_t format, std::vector<PageNote>& notes) {
    std::string dropped, foreign;
    for (const Record& record : records) {
        // A record of the input's header that no CALS header holds goes nowhere.
        if (cals_record_keyword(record.keyword.c_str()) == nullptr) {
            foreign += (foreign.empty() ? "" : ", ") + record.keyword + " " + record.value;
            continue;
        }
        if (keepsDocumentRecords(format) || record.value == "NONE" ||
            (record.keyword == "doccls" && record.value == "UNCLASS"))
            continue;
        // A known keyword that is no document keyword is left out without a note.
        if (cals_is_document_keyword(record.keyword.c_str()))
            dropped += (dropped.empty() ? "" : ", ") + record.keyword + " " + record.value;
    }
    if (!dropped.empty()) {
        notes.push_back({CALS_NOTE_RECORDS_DROPPED,
                         std::string(formatName(format)) +
                             " records no CALS document records: " + dropped + " are not kept"});
    }
    if (!foreign.empty()) {
        notes.push_back({CALS_NOTE_FOREIGN_RECORDS,
                         "records that a CALS header does not hold (its records are " +
                             std::string(CALS_DOCUMENT_KEYWORDS) + "): " + foreign +
                             " are not kept"});
    }
}

}  // namespace

std::vector<PageNote> notesOfWriting(const Page& page, int32_t format, bool upright) {
    std::vector<PageNote> notes;
    const bool turned = upright && page.viewPerspective != 0;
    int32_t across = page.xDpi, down = page.yDpi;
    // A turn that swaps the sides swaps the resolutions too: 200 across and 300 down are written
    // as 300 across and 200 down. The notes must speak of the values written.
    if (turned && swapsSides(page.viewPerspective)) std::swap(across, down);
    // A turned page is upright when written, so it is noted as view 0 and loses no orientation.
    noteOrientation(turned ? 0 : page.viewPerspective, format, notes);
    noteResolution(across, down, format, notes);
    const int32_t width = turned && swapsSides(page.viewPerspective) ? page.height : page.width;
    noteWidth(width, format, notes);
    noteRecords(page.records, format, notes);
    return notes;
}

}  // namespace cals::exports
