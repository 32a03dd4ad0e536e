/*
 * Carries one conversion from its checks to the finished output. convertFile hands a --split-pages
 * job to convertEachPage; otherwise it asks outputRefusal, opens the pending output and then the
 * inputs, and passes the names to read to writeConversion. The commit comes last and only for a
 * converted report, so each earlier return leaves the pending output uncommitted.
 */
#include "tools/conversion.h"

#include <filesystem>
#include <system_error>

#include "tools/export_conversion.h"
#include "tools/input_source.h"
#include "tools/page_split.h"
#include "tools/pending_output.h"

namespace {

// Compares the files that the paths lead to, so two spellings of one path match. An error, as for
// an output that does not exist yet, counts as different.
bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return first != "-" && second != "-" && std::filesystem::equivalent(first, second, error) &&
           !error;
}

// symlink_status does not follow a link, so --no-clobber also keeps a link whose target is gone.
bool exists(const std::string& path) {
    std::error_code error;
    return path != "-" && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

ConversionReport failure(const std::string& file, std::string message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = std::move(message);
    return report;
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
    // Held until the function returns, so that the sources outlive the reading in writeConversion.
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
    // outputRefusal looked before the inputs were read, and a file may have appeared since; the
    // commit is therefore told again whether it may replace one.
    Outcome committed = pending.commit(!options.noClobber, job.syncFolder);
    if (!committed.ok) return failure(job.output, committed.message);
    return report;
}

ConversionReport writeConversion(const ConversionJob& job,
                                 const std::vector<std::string>& readPaths,
                                 PendingOutput& pending) {
    return convertWithEngine(job, readPaths, pending);
}
