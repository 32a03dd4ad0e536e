#include "tools/export_conversion.h"

#include <calsfilter/calsfilter_export.h>

#include <cstdio>
#include <memory>

#include "tools/conversion_notes.h"
#include "tools/filter_calls.h"
#include "tools/image_files.h"
#include "tools/messages.h"
#include "tools/orientation_turn.h"

namespace {

using Document = std::unique_ptr<cals_export, decltype(&cals_export_free)>;

bool servedByExports(ImageFormat format) {
    return format != ImageFormat::pbm;
}

int32_t exportFormatOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::tiff:
            return CALS_EXPORT_TIFF;
        case ImageFormat::pdf:
            return CALS_EXPORT_PDF;
        case ImageFormat::png:
            return CALS_EXPORT_PNG;
        default:
            return hostFormatCode(format);
    }
}

bool holdsPages(ImageFormat format) {
    return format == ImageFormat::tiff || format == ImageFormat::pdf;
}

ConversionReport failure(const std::string& file, std::string message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = std::move(message);
    return report;
}

std::string resultText(int result, const std::string& detail) {
    return detail.empty() ? describeFilterResult(result)
                          : detail + ": " + describeFilterResult(result);
}

struct AddedInput {
    ImageFacts facts;
    bool coded = false;  // added as its Group 4 code, not as pixels read here
};

// Adds the input's pages: as code where the exports read the file, else as the pixels that
// calstool's own readers give.
Outcome addInput(cals_export* document, const std::string& path, const ConversionJob& job,
                 AddedInput& added) {
    const ConvertOptions& options = job.options;
    int32_t pages = 1;
    int counted = cals_export_count_pages(path.c_str(), &pages);
    if (counted == CALS_OK) {
        if (options.page && *options.page > pages) {
            return Outcome::failure("--page " + std::to_string(*options.page) +
                                    ": the file holds " + std::to_string(pages) +
                                    (pages == 1 ? " page" : " pages"));
        }
        if (pages > 1 && !options.page && !holdsPages(job.format)) {
            return Outcome::failure("the file holds " + std::to_string(pages) +
                                    " pages: choose one with --page N, from 1 to " +
                                    std::to_string(pages) +
                                    ", or convert to TIFF or PDF, or use --split-pages");
        }
        const int32_t page = options.page ? *options.page - 1 : -1;
        const std::size_t before = cals_export_page_count(document);
        int result = cals_export_add_file(document, path.c_str(), page);
        if (result == CALS_OK) {
            cals_info info{};
            cals_export_page_info(document, before, &info, nullptr);
            added.coded = true;
            added.facts.xResolution = info.x_dpi;
            added.facts.yResolution = info.y_dpi;
            added.facts.pages = pages;
            return Outcome::success();
        }
        if (result != CALS_E_NOT_SUPPORTED) return Outcome::failure(resultText(result, ""));
    }
    ReadSettings reading{options.threshold, options.maxPixels, job.codecThreads,
                         options.page.value_or(0)};
    HostBitmap image;
    Outcome outcome = readImageFile(path, reading, image, added.facts);
    if (!outcome.ok) return outcome;
    cals_image pixels{};
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.stride = image.stride();
    pixels.pixels = image.row(0);
    pixels.x_dpi = image.record().resolution;
    pixels.y_dpi = added.facts.yResolution > 0 ? added.facts.yResolution : pixels.x_dpi;
    pixels.view_perspective = image.record().viewPerspective;
    int result = cals_export_add_image(document, &pixels);
    return result == CALS_OK ? Outcome::success() : Outcome::failure(resultText(result, ""));
}

// The notes of the host path, for the first page as it will be written.
std::vector<std::string> notesFor(cals_export* document, const AddedInput& first,
                                  const ConversionJob& job) {
    cals_info info{};
    cals_export_page_info(document, 0, &info, nullptr);
    HostBitmap described;
    described.record().width = info.width;
    described.record().height = info.height;
    described.record().resolution = info.x_dpi;
    described.record().viewPerspective = job.options.upright ? 0 : info.view_perspective;
    std::vector<std::string> notes =
        conversionNotes(first.facts, described, job.format, job.options);
    const cals_record* records = nullptr;
    size_t count = 0;
    if (job.format == ImageFormat::png || job.format == ImageFormat::g4TileFile) {
        cals_export_page_records(document, 0, &records, &count);
        std::string kept;
        for (size_t i = 0; i < count; ++i) {
            const std::string value = records[i].value;
            const std::string keyword = records[i].keyword;
            if (value == "NONE" || (keyword == "doccls" && value == "UNCLASS")) continue;
            if (keyword == "srcdocid" || keyword == "dstdocid" || keyword == "txtfilid" ||
                keyword == "figid" || keyword == "srcgph" || keyword == "doccls" ||
                keyword == "notes") {
                kept += (kept.empty() ? "" : ", ") + keyword + " " + value;
            }
        }
        if (!kept.empty()) {
            notes.push_back(std::string(formatOptionName(job.format)) +
                            " records no CALS document records: " + kept + " are not kept");
        }
    }
    return notes;
}

Outcome writeBytes(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return Outcome::failure("cannot write the file: " + describeSystemError(errno));
    bool written = std::fwrite(data, 1, size, file) == size;
    const int error = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) return Outcome::failure("cannot write the file: " + describeSystemError(error));
    return Outcome::success();
}

std::string accountOf(const ConversionJob& job, const cals_export_report& report,
                      const std::vector<std::string>& inputs) {
    std::string how;
    if (report.copied_pages == report.pages) {
        how = "Group 4 code copied";
    } else if (report.copied_pages == 0) {
        how = "re-coded";
    } else {
        how = std::to_string(report.copied_pages) + " of " + std::to_string(report.pages) +
              " pages' Group 4 code copied, the others re-coded";
    }
    return "read " + std::to_string(inputs.size()) + (inputs.size() == 1 ? " file" : " files") +
           "; wrote " + formatOptionName(job.format) + ", " + std::to_string(report.pages) +
           (report.pages == 1 ? " page" : " pages") + ", " + how +
           (job.options.noVerify ? " unchecked" : "") + " to " + job.output;
}

// Whether the host path would keep the job as well as the exports: an input whose code the
// exports would copy, or a job only they can do.
bool worthExporting(const ConversionJob& job, const std::vector<std::string>& readPaths) {
    if (!servedByExports(job.format)) return false;
    if (job.format == ImageFormat::pdf || readPaths.size() > 1) return true;
    // The filter's formats, TIFF, and PDFs of Group 4 pages.
    int32_t pages = 0;
    return cals_export_count_pages(readPaths[0].c_str(), &pages) == CALS_OK;
}

}  // namespace

std::optional<ConversionReport> convertThroughExports(const ConversionJob& job,
                                                      const std::vector<std::string>& readPaths,
                                                      PendingOutput& pending) {
    if (!worthExporting(job, readPaths)) return std::nullopt;
    const ConvertOptions& options = job.options;
    cals_export_options settings{};
    settings.no_verify = options.noVerify;
    settings.pdfa = options.pdfa;
    settings.upright = options.upright;
    settings.threads = job.codecThreads;
    settings.max_pixels = static_cast<uint64_t>(options.maxPixels);
    cals_export* made = nullptr;
    if (cals_export_new(&settings, &made) != CALS_OK) return failure(job.output, "out of memory");
    Document document(made, cals_export_free);

    std::vector<std::string> inputs = {job.input};
    inputs.insert(inputs.end(), job.moreInputs.begin(), job.moreInputs.end());
    AddedInput first;
    for (std::size_t i = 0; i < readPaths.size(); ++i) {
        AddedInput added;
        Outcome outcome = addInput(document.get(), readPaths[i], job, added);
        if (!outcome.ok) return failure(inputs[i], outcome.message);
        if (i == 0) first = added;
    }
    if (options.dpi) cals_export_set_resolution(document.get(), *options.dpi, 0);
    if (options.orientation) cals_export_set_view_perspective(document.get(), *options.orientation);
    for (const auto& [keyword, value] : options.records) {
        if (cals_export_set_record(document.get(), keyword.c_str(), value.c_str()) != CALS_OK)
            return failure(job.output, "--set " + keyword + ": a record holds one line of text");
    }

    void* data = nullptr;
    size_t size = 0;
    cals_export_report written{};
    int result = cals_export_write_memory(document.get(), exportFormatOf(job.format), &data, &size,
                                          &written);
    const bool damaged = result <= CALS_E_INVALID_CODE && result >= CALS_E_SHORT_READ;
    // The host path reads a single damaged input again to say where the damage lies.
    if (damaged && inputs.size() == 1) return std::nullopt;
    if (result != CALS_OK) {
        // Damaged code is the input's fault; anything else the output's.
        const bool input = damaged;
        return failure(input && inputs.size() == 1 ? inputs[0] : job.output,
                       resultText(result, written.message));
    }
    std::unique_ptr<void, decltype(&cals_free)> bytes(data, cals_free);
    Outcome outcome = writeBytes(pending.writePath(), data, size);
    if (!outcome.ok) return failure(job.output, outcome.message);

    ConversionReport report;
    report.result = ConversionResult::converted;
    report.notes = notesFor(document.get(), first, job);
    report.account = accountOf(job, written, inputs);
    return report;
}
