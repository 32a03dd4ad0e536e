#include "tools/conversion_notes.h"

#include <calsfilter/calsfilter.h>

#include "host/orientation.h"
#include "tools/orientations.h"

namespace {

bool keepsOrientation(ImageFormat format) {
    // A PDF page is shown upright: turned by /Rotate, or its pixels turned.
    return recordsOrientation(format) || format == ImageFormat::tiff || format == ImageFormat::pdf;
}

// Formats that keep the resolution across and down apart.
bool keepsTwoResolutions(ImageFormat format) {
    return format == ImageFormat::tiff || format == ImageFormat::png || format == ImageFormat::pdf;
}

std::string dpi(int32_t value) {
    return std::to_string(value) + " dpi";
}

void noteOrientation(const HostBitmap& image, ImageFormat format, std::vector<std::string>& notes) {
    int32_t view = image.record().viewPerspective;
    if (view == 0 || view == viewPerspectiveWithoutOrientation || keepsOrientation(format)) return;
    notes.push_back(std::string(formatOptionName(format)) +
                    " records no orientation: the stored pixels are written as they stand "
                    "(rorient " +
                    rorientText(view) + "); --upright turns them upright");
}

void noteMissingResolution(ImageFormat format, std::vector<std::string>& notes) {
    if (format == ImageFormat::pbm) return;
    if (recordsOrientation(format)) {
        notes.push_back(
            "the input records no resolution: the CALS header says 200 dpi "
            "(--dpi N records another)");
    } else if (format == ImageFormat::g4TileFile) {
        notes.push_back(
            "the input records no resolution: the Group 4 tile file says 200 dpi "
            "(--dpi N records another)");
    } else {
        notes.push_back(
            "the input records no resolution, so none is written (--dpi N records "
            "one)");
    }
}

void noteResolution(const ImageFacts& facts, const HostBitmap& image, ImageFormat format,
                    const ConvertOptions& options, std::vector<std::string>& notes) {
    const int32_t across = image.record().resolution;
    if (across <= 0) return noteMissingResolution(format, notes);
    if (format == ImageFormat::pbm) {
        notes.push_back("PBM records no resolution: " + dpi(across) + " is not kept");
        return;
    }
    bool differs = !options.dpi && facts.yResolution > 0 && facts.yResolution != across;
    if (differs && !keepsTwoResolutions(format)) {
        notes.push_back("the resolution differs across and down (" + std::to_string(across) +
                        " x " + dpi(facts.yResolution) + "): " + formatOptionName(format) +
                        " records one, " + dpi(across) + " both ways");
    }
    if (recordsOrientation(format) && cals_density_of(across) != across) {
        notes.push_back("a CALS header records 200, 240, 300, 400, 600 or 1200 dpi: " +
                        dpi(across) + " is rounded to " + dpi(cals_density_of(across)));
    }
}

}  // namespace

std::vector<std::string> conversionNotes(const ImageFacts& facts, const HostBitmap& image,
                                         ImageFormat format, const ConvertOptions& options) {
    std::vector<std::string> notes;
    noteOrientation(image, format, notes);
    noteResolution(facts, image, format, options, notes);
    if (format == ImageFormat::g4TileFile && image.width() % 8 != 0) {
        notes.push_back("the Group 4 tile file records the width in whole bytes: it loads back " +
                        std::to_string((image.width() + 7) / 8 * 8) + " pixels wide, with " +
                        std::to_string(8 - image.width() % 8) + " white columns at the right");
    }
    if (options.thresholdGiven && facts.bilevel) {
        notes.push_back("--threshold changes nothing: the input is bi-level already");
    }
    return notes;
}
