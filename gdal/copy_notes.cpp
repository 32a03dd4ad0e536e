/*
 * Turns differences between the image given to a save and the file that came out into GDAL
 * warnings, and explains a refused save. Both functions work from cals_info values alone and read
 * no file. The warnings are independent, so one copy can raise several, while a refusal is given a
 * single reason, the first that applies.
 */
#include "gdal/copy_notes.h"

#include <cpl_error.h>

#include "gdal/page_orientation.h"

namespace cals_gdal {

namespace {

// The largest sides that each format's header can hold.
constexpr int32_t calsLargestSide = 99999;
// This is 8191 whole bytes of 8 pixels; one byte more would make 65536, which does not fit in 16
// bits.
constexpr int32_t tileFileLargestWidth = 65528;
constexpr int32_t tileFileLargestHeight = 65535;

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

// The text goes in as an argument, not as the format, so a percent sign in it is printed as it
// stands.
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
    // Unequal axes are reported even when the written x matches: 200 x 100 written as 200 still
    // loses the 100.
    if (asked.x_dpi != asked.y_dpi) {
        warn(path, "the resolution differs across and down (" + std::to_string(asked.x_dpi) +
                       " x " + std::to_string(asked.y_dpi) + " dpi): " + format + " records one, " +
                       std::to_string(written.x_dpi) + " dpi both ways");
    } else if (written.x_dpi != asked.x_dpi) {
        warn(path, format + " records " + std::to_string(written.x_dpi) + " dpi for " +
                       std::to_string(asked.x_dpi) + " dpi");
    }
    // A width of 1001 that comes back as 1008 is reported with 7 white columns.
    if (written.width != asked.width) {
        warn(path, format + " records the width in whole bytes: it is " +
                       std::to_string(written.width) + " pixels wide, with " +
                       std::to_string(written.width - asked.width) + " white columns at the right");
    }
}

std::string whyNotSupported(const cals_info& asked) {
    auto tooLarge = [](const char* side, int32_t value, int32_t largest, const char* holder) {
        return std::string("A ") + side + " of " + std::to_string(value) + " is more than " +
               holder + " holds (" + std::to_string(largest) + ")";
    };
    if (asked.format != CALS_FORMAT_G4TILE) {
        if (asked.width > calsLargestSide)
            return tooLarge("width", asked.width, calsLargestSide, "a CALS header");
        if (asked.height > calsLargestSide)
            return tooLarge("height", asked.height, calsLargestSide, "a CALS header");
        if (asked.view_perspective == 6) return "A viewPerspective of 6 has no CALS orientation";
        // An empty answer makes the caller print the error text without a reason.
        return "";
    }
    if (asked.width > tileFileLargestWidth)
        return tooLarge("width", asked.width, tileFileLargestWidth, "a Group 4 tile file");
    if (asked.height > tileFileLargestHeight)
        return tooLarge("height", asked.height, tileFileLargestHeight, "a Group 4 tile file");
    // Reached by elimination: both sides fit the header, which leaves the coded length of a tile.
    return "A tile codes to more bytes than a Group 4 tile file's table holds";
}

}  // namespace cals_gdal
