/*
 * Converts by building a document in the export library and writing it out in one piece.
 * convertThroughExports decides whether the job belongs here, adds each input as Group 4 code or
 * as pixels, applies the options and writes the result to the pending file. ExportedPages reads
 * one input once and then writes single pages from the same document. In both, an empty optional
 * hands the job back to the host path, while a report with a failure ends it, so the two must not
 * be confused.
 */
#include "tools/export_conversion.h"

#include <calsfilter/calsfilter_export.h>

#include <cstdio>
#include <memory>

#include "tools/conversion_notes.h"
#include "tools/filter_calls.h"
#include "tools/image_description.h"
#include "tools/image_files.h"
#include "tools/messages.h"
#include "tools/orientation_turn.h"

namespace {

using Document = std::unique_ptr<cals_export, decltype(&cals_export_free)>;

// PBM is the one format refused here, even with several inputs.
bool servedByExports(ImageFormat format) {
    return format != ImageFormat::pbm;
}

// The formats not named here go by the code that the host path uses for them.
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

// The result needs no setting, as a new report starts out as failed.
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

// What the notes need to know about an input once its pages are in the document. Only the first
// input's is kept for the report.
struct AddedInput {
    ImageFacts facts;
    bool coded = false;  // added as its Group 4 code, not as pixels read here
};

// What page `index` of the document, from a file of `pages` pages read as code, tells the notes.
AddedInput codedInput(cals_export* document, std::size_t index, int32_t pages) {
    cals_info info{};
    cals_export_page_info(document, index, &info, nullptr);
    AddedInput added;
    added.coded = true;
    added.facts.xResolution = info.x_dpi;
    added.facts.yResolution = info.y_dpi;
    added.facts.pages = pages;
    return added;
}

// Adds the pages that calstool's own readers give: the one chosen, or every one where the
// output holds them all.
Outcome addPixelPages(cals_export* document, const std::string& path, const ConversionJob& job,
                      AddedInput& added) {
    const ConvertOptions& options = job.options;
    // More than one page is read only when no page was chosen and the output can hold several;
    // otherwise one pass of the loop does.
    const int32_t pages = !options.page && holdsPages(job.format) ? countImagePages(path) : 1;
    for (int32_t page = 1; page <= pages; ++page) {
        // In a loop over several pages the loop's number is the page to read. In a single pass it
        // is the --page value, or 0 when none was given.
        ReadSettings reading{options.threshold, options.maxPixels, job.codecThreads,
                             pages > 1 ? page : options.page.value_or(0)};
        HostBitmap image;
        ImageFacts facts;
        Outcome outcome = readImageFile(path, reading, image, facts);
        if (!outcome.ok)
            return pages > 1
                       ? Outcome::failure("page " + std::to_string(page) + ": " + outcome.message)
                       : outcome;
        // The notes describe the first page, so the facts of later pages are dropped.
        if (page == 1) added.facts = facts;
        cals_image pixels{};
        pixels.width = image.width();
        pixels.height = image.height();
        pixels.stride = image.stride();
        pixels.pixels = image.row(0);
        pixels.x_dpi = image.record().resolution;
        // A reader that gives no resolution down leaves it equal to the one across.
        pixels.y_dpi = facts.yResolution > 0 ? facts.yResolution : pixels.x_dpi;
        pixels.view_perspective = image.record().viewPerspective;
        int result = cals_export_add_image(document, &pixels);
        if (result != CALS_OK) return Outcome::failure(resultText(result, ""));
    }
    return Outcome::success();
}

// Adds the input's pages: as code where the exports read the file, else as the pixels that
// calstool's own readers give.
Outcome addInput(cals_export* document, const std::string& path, const ConversionJob& job,
                 AddedInput& added) {
    const ConvertOptions& options = job.options;
    int32_t pages = 1;
    int counted = cals_export_count_pages(path.c_str(), &pages);
    // A file whose pages the exports cannot count is not an error yet: it goes on to calstool's
    // own readers at the end.
    if (counted == CALS_OK) {
        if (options.page && *options.page > pages) {
            return Outcome::failure("--page " + std::to_string(*options.page) +
                                    ": the file holds " + std::to_string(pages) +
                                    (pages == 1 ? " page" : " pages"));
        }
        // Refused rather than cut down to the first page, so that no page is lost unnoticed.
        if (pages > 1 && !options.page && !holdsPages(job.format)) {
            return Outcome::failure("the file holds " + std::to_string(pages) +
                                    " pages: choose one with --page N, from 1 to " +
                                    std::to_string(pages) +
                                    ", or convert to TIFF or PDF, or use --split-pages");
        }
        // --page counts from 1 and the library from 0, so --page 3 becomes 2; -1 asks for every
        // page.
        const int32_t page = options.page ? *options.page - 1 : -1;
        // Taken before the file is added, because the count so far is the index its first page
        // will get: after inputs with 3 pages in all, this one starts at index 3.
        const std::size_t before = cals_export_page_count(document);
        int result = cals_export_add_file(document, path.c_str(), page);
        if (result == CALS_OK) {
            added = codedInput(document, before, pages);
            return Outcome::success();
        }
        // Only "not supported" leads on to the pixel readers. Other errors end the conversion here
        // with their own text.
        if (result != CALS_E_NOT_SUPPORTED) return Outcome::failure(resultText(result, ""));
    }
    return addPixelPages(document, path, job, added);
}

// The notes of the host path, for page `index` (the first of a document) as it will be written.
std::vector<std::string> notesFor(cals_export* document, std::size_t index, const AddedInput& first,
                                  const ConversionJob& job) {
    cals_info info{};
    cals_export_page_info(document, index, &info, nullptr);
    // This bitmap carries no pixels, only the record: conversionNotes asks for nothing but width,
    // resolution and viewPerspective. A change there that looks at pixels would break this call.
    HostBitmap described;
    described.record().width = info.width;
    described.record().height = info.height;
    described.record().resolution = info.x_dpi;
    // With --upright the pixels are turned, so no orientation is left to be lost; 0 keeps
    // noteOrientation quiet.
    described.record().viewPerspective = job.options.upright ? 0 : info.view_perspective;
    std::vector<std::string> notes =
        conversionNotes(first.facts, described, job.format, job.options);
    const cals_record* records = nullptr;
    size_t count = 0;
    // Only for the two outputs whose notes say that document records are dropped.
    if (job.format == ImageFormat::png || job.format == ImageFormat::g4TileFile) {
        cals_export_page_records(document, index, &records, &count);
        std::string kept;
        for (size_t i = 0; i < count; ++i) {
            const std::string value = records[i].value;
            const std::string keyword = records[i].keyword;
            // NONE and an UNCLASS doccls stand for "nothing stated", so losing them is not worth a
            // note. With srcdocid A1 and figid NONE, only "srcdocid A1" is listed.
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

// An existing file at path is emptied first. A short write counts as a failure, even if some bytes
// arrived.
Outcome writeBytes(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return Outcome::failure("cannot write the file: " + describeSystemError(errno));
    bool written = std::fwrite(data, 1, size, file) == size;
    const int error = errno;
    // fclose comes first in the condition so that the file is closed after a short write too. Its
    // result counts because buffered bytes may reach the disk only then.
    written = std::fclose(file) == 0 && written;
    if (!written) return Outcome::failure("cannot write the file: " + describeSystemError(error));
    return Outcome::success();
}

// Builds the line for --verbose. Of 5 pages with 3 copied it says "3 of 5 pages' Group 4 code
// copied, the others re-coded"; all or none copied get the shorter wordings.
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
    // Accepted without looking at the inputs. If one turns out to be unreadable, addInput reports
    // that as a failure instead of leaving the job to the host path.
    if (job.format == ImageFormat::pdf || readPaths.size() > 1) return true;
    // The filter's formats, TIFF, and PDFs of Group 4 pages.
    int32_t pages = 0;
    if (cals_export_count_pages(readPaths[0].c_str(), &pages) == CALS_OK) return true;
    // Several pages that calstool's readers take (a Netpbm file of several images), into a TIFF.
    return holdsPages(job.format) && !job.options.page && countImagePages(readPaths[0]) > 1;
}

// Returns an empty Document when the library makes none, so callers must test it before use. The
// settings are fixed here for the document's whole life; later calls change only its pages.
Document newDocument(const ConversionJob& job) {
    const ConvertOptions& options = job.options;
    cals_export_options settings{};
    settings.no_verify = options.noVerify;
    settings.pdfa = options.pdfa;
    settings.upright = options.upright;
    settings.threads = job.codecThreads;
    settings.max_pixels = static_cast<uint64_t>(options.maxPixels);
    cals_export* made = nullptr;
    // Cleared so that the Document never owns a pointer from a failed call; a null one is not
    // passed to cals_export_free.
    if (cals_export_new(&settings, &made) != CALS_OK) made = nullptr;
    return Document(made, cals_export_free);
}

// --dpi, --orientation and --set on every page; a failure, or nothing.
std::optional<ConversionReport> applyOptions(cals_export* document, const ConversionJob& job) {
    // Run after the inputs are added and before anything is written. The first record refused
    // stops the rest, and the document is then given up by both callers.
    const ConvertOptions& options = job.options;
    if (options.dpi) cals_export_set_resolution(document, *options.dpi, 0);
    if (options.orientation) cals_export_set_view_perspective(document, *options.orientation);
    for (const auto& [keyword, value] : options.records) {
        if (cals_export_set_record(document, keyword.c_str(), value.c_str()) != CALS_OK)
            return failure(job.output, "--set " + keyword + ": a record holds one line of text");
    }
    return std::nullopt;
}

// Writes the document, or its page *page (from 0), into pending's file. Nothing when a single
// damaged input is left to the host path, which says where the damage lies.
std::optional<ConversionReport> writeDocument(cals_export* document, const ConversionJob& job,
                                              const std::vector<std::string>& inputs,
                                              const AddedInput& first, const std::size_t* page,
                                              PendingOutput& pending) {
    void* data = nullptr;
    size_t size = 0;
    cals_export_report written{};
    const int32_t format = exportFormatOf(job.format);
    int result =
        page == nullptr
            ? cals_export_write_memory(document, format, &data, &size, &written)
            : cals_export_write_page_memory(document, *page, format, &data, &size, &written);
    // A range test on ordered result codes: it takes in everything from CALS_E_SHORT_READ up to
    // CALS_E_INVALID_CODE. A new code placed between the two would count as damage as well.
    const bool damaged = result <= CALS_E_INVALID_CODE && result >= CALS_E_SHORT_READ;
    // With several inputs there is no way back to the host path, so damage falls through to the
    // failure below.
    if (damaged && inputs.size() == 1) return std::nullopt;
    if (result != CALS_OK) {
        // Damaged code is the input's fault; anything else the output's.
        return failure(damaged && inputs.size() == 1 ? inputs[0] : job.output,
                       resultText(result, written.message));
    }
    // Hands the library's buffer to an owner that releases it with cals_free on every return from
    // here on. data itself stays usable until then.
    std::unique_ptr<void, decltype(&cals_free)> bytes(data, cals_free);
    Outcome outcome = writeBytes(pending.writePath(), data, size);
    if (!outcome.ok) return failure(job.output, outcome.message);

    ConversionReport report;
    report.result = ConversionResult::converted;
    // The notes are asked of the document after applyOptions, so they describe the page with the
    // options in force and not as the input had it.
    report.notes = notesFor(document, page == nullptr ? 0 : *page, first, job);
    report.account = accountOf(job, written, inputs);
    return report;
}

}  // namespace

std::optional<ConversionReport> convertThroughExports(const ConversionJob& job,
                                                      const std::vector<std::string>& readPaths,
                                                      PendingOutput& pending) {
    if (!worthExporting(job, readPaths)) return std::nullopt;
    Document document = newDocument(job);
    if (document == nullptr) return failure(job.output, "out of memory");

    // The names as the user gave them, in the same order as readPaths. Files are opened by
    // readPaths[i], but messages name inputs[i]; the two lists must stay in step.
    std::vector<std::string> inputs = {job.input};
    inputs.insert(inputs.end(), job.moreInputs.begin(), job.moreInputs.end());
    AddedInput first;
    for (std::size_t i = 0; i < readPaths.size(); ++i) {
        AddedInput added;
        Outcome outcome = addInput(document.get(), readPaths[i], job, added);
        if (!outcome.ok) return failure(inputs[i], outcome.message);
        // The first input stands for the whole document in the notes.
        if (i == 0) first = added;
    }
    if (auto refused = applyOptions(document.get(), job)) return refused;
    return writeDocument(document.get(), job, inputs, first, nullptr, pending);
}

// Every failure gives false without a message, a refused --set included, because the caller then
// converts page by page. The members are set only after all steps succeed, so a failed open leaves
// the object as it was.
bool ExportedPages::open(const ConversionJob& job, const std::string& readPath) {
    int32_t pages = 0;
    if (!servedByExports(job.format) ||
        cals_export_count_pages(readPath.c_str(), &pages) != CALS_OK)
        return false;
    Document document = newDocument(job);
    if (document == nullptr ||
        cals_export_add_file(document.get(), readPath.c_str(), -1) != CALS_OK ||
        applyOptions(document.get(), job))
        return false;
    pages_ = pages;
    // The deleter is handed over here, which lets the header declare cals_export without defining
    // it. Copies of an ExportedPages share one document, freed with the last of them.
    document_ = std::shared_ptr<cals_export>(document.release(), cals_export_free);
    return true;
}

// Needs an open that returned true, and a page from 1 to the input's count; neither is checked.
// The options were applied in open: pageJob supplies the names, the format and what the notes and
// account say, but a different --dpi or --set in it would not reach the page.
std::optional<ConversionReport> ExportedPages::writePage(const ConversionJob& pageJob, int32_t page,
                                                         PendingOutput& pending) {
    // Page 3 is index 2 in the document. The same index picks the page written, its facts and its
    // notes, so all three speak of one page.
    const std::size_t index = static_cast<std::size_t>(page - 1);
    return writeDocument(document_.get(), pageJob, {pageJob.input},
                         codedInput(document_.get(), index, pages_), &index, pending);
}
