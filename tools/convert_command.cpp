#include "tools/convert_command.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "host/orientation.h"
#include "tools/image_files.h"
#include "tools/messages.h"
#include "tools/orientation_turn.h"
#include "tools/orientations.h"

namespace {

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

// What the output cannot keep of the image, in words.
std::vector<std::string> lostInFormat(const HostBitmap& image, ImageFormat format) {
    std::vector<std::string> notes;
    int32_t view = image.record().viewPerspective;
    bool keepsOrientation = recordsOrientation(format) || format == ImageFormat::tiff;
    if (view != 0 && view != 6 && !keepsOrientation) {
        notes.push_back(std::string(formatOptionName(format)) +
                        " records no orientation: the stored pixels are written as they stand "
                        "(rorient " +
                        rorientText(view) + "); --upright turns them upright");
    }
    if (format == ImageFormat::g4TileFile && image.width() % 8 != 0) {
        notes.push_back("the Group 4 tile file records the width in whole bytes: it loads back " +
                        std::to_string((image.width() + 7) / 8 * 8) + " pixels wide, with " +
                        std::to_string(8 - image.width() % 8) + " white columns at the right");
    }
    return notes;
}

}  // namespace

ConversionReport convertFile(const std::string& input, const std::string& output,
                             ImageFormat format, const ConvertOptions& options,
                             int32_t codecThreads) {
    ConversionReport report;
    if (sameFile(input, output)) {
        report.outcome = Outcome::failure("the output is the input file itself");
        report.failedFile = output;
        return report;
    }
    ReadSettings reading{options.threshold, options.maxPixels, codecThreads};
    HostBitmap image;
    ImageFormat found = ImageFormat::pbm;
    report.failedFile = input;
    report.outcome = readImageFile(input, reading, image, found);
    if (report.outcome.ok && options.upright) report.outcome = turnUpright(image);
    if (!report.outcome.ok) return report;
    if (options.dpi) image.record().resolution = *options.dpi;
    if (options.orientation) image.record().viewPerspective = *options.orientation;
    report.notes = lostInFormat(image, format);
    report.outcome = writeImageFile(output, format, WriteSettings{codecThreads}, image);
    if (!report.outcome.ok && recordsOrientation(format) &&
        image.record().viewPerspective == viewPerspectiveWithoutOrientation) {
        report.outcome.message += "; viewPerspective 6 has no CALS orientation record";
    }
    if (!report.outcome.ok) {
        // Only a file that the failed write left behind; never a folder of that name.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(output, ignored)) {
            std::filesystem::remove(output, ignored);
        }
        report.failedFile = output;
    }
    return report;
}

int runConvert(const CommandLine& line) {
    const std::string& input = line.files[0];
    const std::string& output = line.files[1];
    ConversionReport report = convertFile(input, output, *line.convert.to, line.convert, 0);
    for (const std::string& note : report.notes) {
        std::cerr << fileErrorLine(output, "note: " + note) << '\n';
    }
    if (!report.outcome.ok) {
        std::cerr << fileErrorLine(report.failedFile, report.outcome.message) << '\n';
        return 1;
    }
    return 0;
}
