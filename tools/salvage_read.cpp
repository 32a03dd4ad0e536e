/*
 * Lets cals_salvage_file decode what it can, hands its warnings and errors to the caller and
 * copies the rows into the host bitmap. The report is freed once its findings and format are
 * taken, the salvaged pixels after the copy or a failed allocation. Warnings and format are filled
 * in even when nothing was salvaged.
 */
#include "tools/salvage_read.h"

#include <cstring>

#include "calsfilter/calsfilter_check.h"
#include "tools/messages.h"

namespace {

ImageFormat formatOfCode(int32_t code) {
    if (code == CALS_FORMAT_G4TILE) return ImageFormat::g4TileFile;
    if (code == CALS_FORMAT_TYPE2) return ImageFormat::calsTiled;
    // Any other code, even an unknown one, counts as type 1.
    return ImageFormat::calsType1;
}

}  // namespace

Outcome readSalvagedImage(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                          ImageFacts& facts, std::vector<std::string>& warnings) {
    cals_check_options options{};
    // Zero or less becomes 0, the codec's default; a negative value cast directly would turn into
    // a huge limit.
    options.max_pixels = settings.maxPixels > 0 ? static_cast<uint64_t>(settings.maxPixels) : 0;
    cals_salvaged_image salvaged{};
    cals_report report{};
    int result = cals_salvage_file(path.c_str(), &options, &salvaged, &report);
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        if (report.findings[i].severity != CALS_SEVERITY_NOTE)
            warnings.push_back(report.findings[i].message);
    }
    facts.format = formatOfCode(report.format);
    cals_report_free(&report);
    if (result != CALS_OK)
        return Outcome::failure("nothing salvaged: " + describeFilterResult(result));
    facts.xResolution = facts.yResolution = salvaged.x_dpi;
    image.record().resolution = salvaged.x_dpi;
    image.record().viewPerspective = salvaged.view_perspective;
    int32_t allocated = image.allocate(salvaged.width, salvaged.height);
    if (allocated != 1) {
        cals_salvaged_image_free(&salvaged);
        return Outcome::failure(describeFilterResult(allocated));
    }
    // Rounds up to whole bytes: a width of 1001 needs 126. Rows are copied singly because the
    // stride of the salvaged pixels may differ from the bitmap's.
    const std::size_t rowBytes = (static_cast<std::size_t>(salvaged.width) + 7) / 8;
    for (int32_t y = 0; y < salvaged.height; ++y) {
        std::memcpy(image.row(y), salvaged.pixels + static_cast<std::size_t>(y) * salvaged.stride,
                    rowBytes);
    }
    cals_salvaged_image_free(&salvaged);
    return Outcome::success();
}
