/*
 * Carries the export library's notes about a finished write over to GDAL's warnings. The notes are
 * copied into strings, since CreateCopy reports them after the export document has been freed.
 */
#include "gdal/copy_notes.h"

#include <cpl_error.h>

namespace cals_gdal {

namespace {

// The creation or open option that keeps what a note says was not carried.
const char* optionThatKeeps(int32_t kind) {
    switch (kind) {
        case CALS_NOTE_NO_ORIENTATION:
            return "; open the source with UPRIGHT=YES to turn them upright";
        case CALS_NOTE_NO_RESOLUTION:
            return " (DPI=N records another)";
        default:
            // Any other kind adds nothing, so the warning ends with the library's own text.
            return "";
    }
}

}  // namespace

std::vector<CopyNote> notesOfWrite(const cals_export* document) {
    std::vector<CopyNote> notes;
    const cals_export_note* written = nullptr;
    size_t count = 0;
    // A failed lookup gives an empty list: the copy still succeeds, only without warnings.
    if (cals_export_page_notes(document, 0, &written, &count) != CALS_OK) return notes;
    for (size_t i = 0; i < count; ++i) notes.push_back({written[i].kind, written[i].text});
    return notes;
}

void warnAboutWhatWasNotCarried(const char* path, const std::vector<CopyNote>& notes) {
    for (const CopyNote& note : notes) {
        CPLError(CE_Warning, CPLE_AppDefined, "%s: %s%s", path, note.text.c_str(),
                 optionThatKeeps(note.kind));
    }
}

}  // namespace cals_gdal
