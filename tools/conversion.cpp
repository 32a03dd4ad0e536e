#include "tools/conversion.h"

#include <filesystem>
#include <system_error>

#include "host/result_codes.h"
#include "tools/conversion_notes.h"
#include "tools/export_conversion.h"
#include "tools/image_files.h"
#include "tools/input_source.h"
#include "tools/messages.h"
#include "tools/orientation_turn.h"
#include "tools/page_split.h"
#include "tools/pending_output.h"
#include "tools/salvage_read.h"

namespace {

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return first != "-" && second != "-" && std::filesystem::equivalent(first, second, error) &&
           !error;
}

bool exists(const std::string& path) {
    std::error_code error;
    return path != "-" && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string resolutionText(int32_t across, int32_t down) {
    if (across <= 0) return "no resolution";
    if (down > 0 && down != across)
        return std::to_string(across) + " x " + std::to_string(down) + " dpi";
    return std::to_string(across) + " dpi";
}

std::string accountOf(const ImageFacts& facts, const HostBitmap& image, const ConversionJob& job,
                      int32_t yResolution) {
    std::string size = std::to_string(image.width()) + " x " + std::to_string(image.height());
    return std::string("read ") + formatOptionName(facts.format) + " " + size + ", " +
           resolutionText(facts.xResolution, facts.yResolution) + "; wrote " +
           formatOptionName(job.format) + " " + size + ", " +
           resolutionText(image.record().resolution, yResolution) + ", viewPerspective " +
           std::to_string(image.record().viewPerspective) + " to " + job.output;
}

ConversionReport failure(const std::string& file, std::string message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = std::move(message);
    return report;
}

// The failure of a write in words, with the reason where the filter gave only its code.
std::string writeFailure(const Outcome& outcome, const HostBitmap& image, ImageFormat format) {
    if (outcome.message.find("(result " + std::to_string(resultNotSupported) + ")") ==
        std::string::npos)
        return outcome.message;
    std::string why = whyNotSupported(image, format);
    return why.empty() ? outcome.message : outcome.message + ": " + why;
}

}  // namespace

std::optional<ConversionReport> outputRefusal(const ConversionJob& job) {
    if (job.options.noClobber && exists(job.output)) {
        ConversionReport skipped;
        skipped.result = ConversionResult::skipped;
        skipped.failedFile = job.output;
        skipped.message = "exists already; left as it is (--no-clobber)";
        return skipped;
    }
    if (sameFile(job.input, job.output))
        return failure(job.output, "the output is the input file itself");
    return std::nullopt;
}

ConversionReport convertFile(const ConversionJob& job) {
    if (job.options.splitPages) return convertEachPage(job);
    if (auto refused = outputRefusal(job)) return *refused;
    const ConvertOptions& options = job.options;
    // The output's folder is tried before the input is read, which may take long.
    PendingOutput pending;
    if (Outcome opened = pending.open(job.output); !opened.ok)
        return failure(job.output, opened.message);
    InputSource source;
    if (Outcome opened = source.open(job.input, inputByteLimit(options.maxPixels), job.inputFound);
        !opened.ok)
        return failure(job.input, opened.message);
    std::vector<InputSource> moreSources(job.moreInputs.size());
    std::vector<std::string> readPaths = {source.readPath()};
    for (std::size_t i = 0; i < job.moreInputs.size(); ++i) {
        if (sameFile(job.moreInputs[i], job.output))
            return failure(job.output, "the output is an input file itself");
        Outcome opened = moreSources[i].open(job.moreInputs[i], inputByteLimit(options.maxPixels));
        if (!opened.ok) return failure(job.moreInputs[i], opened.message);
        readPaths.push_back(moreSources[i].readPath());
    }
    ConversionReport report = writeConversion(job, readPaths, pending);
    if (report.result != ConversionResult::converted) return report;
    Outcome committed = pending.commit(!options.noClobber, job.syncFolder);
    if (!committed.ok) return failure(job.output, committed.message);
    return report;
}

ConversionReport writeConversion(const ConversionJob& job,
                                 const std::vector<std::string>& readPaths,
                                 PendingOutput& pending) {
    if (auto exported = convertThroughExports(job, readPaths, pending)) return *exported;

    const ConvertOptions& options = job.options;
    ReadSettings reading{options.threshold, options.maxPixels, job.codecThreads,
                         options.page.value_or(0)};
    HostBitmap image;
    ImageFacts facts;
    std::vector<std::string> warnings;
    Outcome outcome = options.salvage
                          ? readSalvagedImage(readPaths[0], reading, image, facts, warnings)
                          : readImageFile(readPaths[0], reading, image, facts);
    if (outcome.ok && options.upright) outcome = turnUpright(image);
    if (!outcome.ok) return failure(job.input, outcome.message);
    if (options.dpi) image.record().resolution = *options.dpi;
    if (options.orientation) image.record().viewPerspective = *options.orientation;

    WriteSettings writing{job.codecThreads, options.dpi ? 0 : facts.yResolution};
    outcome = writeImageFile(pending.writePath(), job.format, writing, image);
    if (!outcome.ok) return failure(job.output, writeFailure(outcome, image, job.format));

    ConversionReport report;
    report.result = ConversionResult::converted;
    report.notes = conversionNotes(facts, image, job.format, options);
    report.account = accountOf(facts, image, job, writing.yResolution);
    report.warnings = std::move(warnings);
    return report;
}
