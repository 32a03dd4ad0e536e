#include "gdal/copy_notes.h"

#include <cpl_error.h>

#include "gdal/page_orientation.h"

namespace cals_gdal {

namespace {

const char* formatWords(int32_t format) {
    switch (format) {
        case CALS_FORMAT_TYPE1:
            return "a CALS Type 1 file";
        case CALS_FORMAT_TYPE2:
            return "a CALS Type 2 file";
        default:
            return "a Group 4 tile file";
    }
}

void warn(const char* path, const std::string& what) {
    CPLError(CE_Warning, CPLE_AppDefined, "%s: %s", path, what.c_str());
}

}  // namespace

void warnAboutWhatChanged(const char* path, const cals_info& asked, const cals_info& written) {
    const std::string format = formatWords(asked.format);
    if (written.view_perspective != asked.view_perspective && asked.view_perspective != 6) {
        warn(path, format + " records no orientation: the stored pixels are written as they " +
                       "stand (rorient " + rorientText(asked.view_perspective) +
                       "); open the source with UPRIGHT=YES to turn them upright");
    }
    if (asked.x_dpi != asked.y_dpi) {
        warn(path, "the resolution differs across and down (" + std::to_string(asked.x_dpi) +
                       " x " + std::to_string(asked.y_dpi) + " dpi): " + format + " records one, " +
                       std::to_string(written.x_dpi) + " dpi both ways");
    } else if (written.x_dpi != asked.x_dpi) {
        warn(path, format + " records " + std::to_string(written.x_dpi) + " dpi for " +
                       std::to_string(asked.x_dpi) + " dpi");
    }
    if (written.width != asked.width) {
        warn(path, format + " records the width in whole bytes: it is " +
                       std::to_string(written.width) + " pixels wide, with " +
                       std::to_string(written.width - asked.width) + " white columns at the right");
    }
}

}  // namespace cals_gdal
