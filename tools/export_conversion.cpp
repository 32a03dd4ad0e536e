/*
 * Builds a library document from the input files, applies the options to it and writes it in the
 * job's format into the pending output. Pages go in as coded data where the library reads the
 * file, otherwise as pixels from calstool's own readers. convertWithEngine writes a whole document
 * once, while ExportedPages keeps one open and writes single pages from it. Both end in
 * writeDocument, which also gathers the notes, warnings and account. Committing the pending output
 * is left to the caller.
 */
#include "tools/export_conversion.h"

#include <calsfilter/calsfilter_export.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/conversion_notes.h"
#include "tools/descriptor_writes.h"
#include "tools/filter_calls.h"
#include "tools/image_description.h"
#include "tools/image_files.h"
#include "tools/messages.h"
#include "tools/pbm_file.h"

namespace {

using Document = std::unique_ptr<cals_export, decltype(&cals_export_free)>;

// TIFF, PDF and PNG have export codes of their own; the other formats go by their host code. PBM
// does not come here, because writeFormat handles it first.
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

// Decides whether an input without --page contributes all its pages or has to be a single one.
bool holdsPages(ImageFormat format) {
    return format == ImageFormat::tiff || format == ImageFormat::pdf;
}

ConversionReport failure(const std::string& file, std::string message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = std::move(message);
    return report;
}

// Puts the detail before the general description, or gives the description alone when there is no
// detail.
std::string resultText(int result, const std::string& detail) {
    return detail.empty() ? describeFilterResult(result)
                          : detail + ": " + describeFilterResult(result);
}

// The codec's results for coded data that cannot be decoded.
bool isDamage(int result) {
    // The damage codes form one run of numbers, with CALS_E_SHORT_READ at the low end and
    // CALS_E_INVALID_CODE at the high end, both included.
    return result <= CALS_E_INVALID_CODE && result >= CALS_E_SHORT_READ;
}

// A damaged input's failure, with where its data breaks: in the library's reason, else found by
// decoding the file's pieces one by one.
std::string damageText(int result, const std::string& path) {
    const std::string text = describeFilterResult(result);
    // The library's last error counts only if it is this very result and its message says more
    // than the fixed text for the code. Otherwise the words may belong to another failure or give
    // no place.
    const bool placed = cals_last_error() == result &&
                        std::strcmp(cals_last_error_message(), cals_strerror(result)) != 0;
    if (placed) return text;
    const std::string found = locateDamage(path);
    return found.empty() ? text : text + "; the data breaks " + found;
}

struct AddedInput {
    ImageFacts facts;
    bool coded = false;       // added as its Group 4 code, not as pixels read here
    std::string readWarning;  // what the library found unusual in reading it, or ""
};

// What page `index` of the document, from a file of `pages` pages read as code, tells the notes.
AddedInput codedInput(cals_export* document, std::size_t index, int32_t pages) {
    cals_info info{};
    cals_export_page_info(document, index, &info, nullptr);
    AddedInput added;
    added.coded = true;
    // The reverse of exportFormatOf for TIFF and PDF; any other code is looked up as a host code.
    added.facts.format = info.format == CALS_EXPORT_TIFF  ? ImageFormat::tiff
                         : info.format == CALS_EXPORT_PDF ? ImageFormat::pdf
                                                          : formatFromHostCode(info.format);
    added.facts.width = info.width;
    added.facts.height = info.height;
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
    // With --page, or for an output of one page, the loop runs once. Otherwise it runs for each
    // page that the file is found to hold.
    const int32_t pages = !options.page && holdsPages(job.format) ? countImagePages(path) : 1;
    for (int32_t page = 1; page <= pages; ++page) {
        // A three-page file going to PDF is read as pages 1, 2 and 3. With --page 2 the loop runs
        // once and reads page 2; with no choice and a single pass the reader is given 0.
        ReadSettings reading{options.threshold, options.maxPixels, job.codecThreads,
                             pages > 1 ? page : options.page.value_or(0)};
        HostBitmap image;
        ImageFacts facts;
        Outcome outcome = readImageFile(path, reading, image, facts);
        if (!outcome.ok)
            return pages > 1
                       ? Outcome::failure("page " + std::to_string(page) + ": " + outcome.message)
                       : outcome;
        // This is the loop's first pass, not page 1 of the file, so under --page the facts
        // describe the chosen page. Width and height are taken from the image as read, in place of
        // those that the reader put into facts.
        if (page == 1) {
            added.facts = facts;
            added.facts.width = image.width();
            added.facts.height = image.height();
        }
        cals_image pixels{};
        pixels.width = image.width();
        pixels.height = image.height();
        pixels.stride = image.stride();
        pixels.pixels = image.row(0);
        pixels.x_dpi = image.record().resolution;
        // A file that gives no vertical resolution is taken to have the same one both ways.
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
    // The library counts pages from 0 and takes -1 for all of them, so --page 3 becomes 2.
    const int32_t page = options.page ? *options.page - 1 : -1;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return Outcome::failure("is a directory");
    // Remembered because the document may already hold the pages of earlier inputs. It is both the
    // index of this input's first page and the base for counting what was added.
    const std::size_t before = cals_export_page_count(document);
    int result = cals_export_add_file(document, path.c_str(), page);
    // calstool's own readers take the other files, and say why one cannot be opened.
    if (result == CALS_E_NOT_SUPPORTED || result == CALS_E_OPEN_FAILED)
        return addPixelPages(document, path, job, added);
    if (isDamage(result)) return Outcome::failure(damageText(result, path));
    int32_t pages = 0;
    // The library's result does not say which argument was wrong, so the pages are counted to find
    // out. For --page 9 of a file with 4 pages the message names both numbers; any other cause
    // falls through to the general text below.
    if (result == CALS_E_INVALID_ARGUMENT && options.page &&
        cals_export_count_pages(path.c_str(), &pages) == CALS_OK && *options.page > pages) {
        return Outcome::failure("--page " + std::to_string(*options.page) + ": the file holds " +
                                std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    }
    if (result != CALS_OK) return Outcome::failure(resultText(result, ""));
    // If the document held 3 pages and now holds 5, this input brought 2.
    pages = static_cast<int32_t>(cals_export_page_count(document) - before);
    // The count is known only once the pages are in. The failure makes convertWithEngine return,
    // which drops the document with the surplus pages.
    if (pages > 1 && !holdsPages(job.format)) {
        return Outcome::failure("the file holds " + std::to_string(pages) +
                                " pages: choose one with --page N, from 1 to " +
                                std::to_string(pages) +
                                ", or convert to TIFF or PDF, or use --split-pages");
    }
    const char* warning = cals_last_warning_message();
    // This replaces the whole of added, so the warning has to be stored after it.
    added = codedInput(document, before, pages);
    if (warning != nullptr) added.readWarning = warning;
    return Outcome::success();
}

// The page as the notes and the reasons of a refusal describe it.
HostBitmap describedPage(cals_export* document, std::size_t index, const ConversionJob& job) {
    cals_info info{};
    cals_export_page_info(document, index, &info, nullptr);
    HostBitmap described;
    described.record().width = info.width;
    described.record().height = info.height;
    described.record().resolution = info.x_dpi;
    // With --upright the pixels are turned as they are written, so no orientation is left to lose
    // and pbmNotes stays silent about it.
    described.record().viewPerspective = job.options.upright ? 0 : info.view_perspective;
    return described;
}

// What PBM, which calstool writes itself, cannot carry of page `index`.
std::vector<std::string> pbmPageNotes(cals_export* document, std::size_t index,
                                      const ConversionJob& job) {
    // Orientation and resolution come from pbmNotes; the records are sorted below into those that
    // a CALS header holds and those that it does not.
    std::vector<std::string> notes = pbmNotes(describedPage(document, index, job));
    const cals_record* records = nullptr;
    size_t count = 0;
    cals_export_page_records(document, index, &records, &count);
    std::string kept, foreign;
    for (size_t i = 0; i < count; ++i) {
        const std::string value = records[i].value;
        const std::string keyword = records[i].keyword;
        // No match means that a CALS header has no such record. It is listed whatever its value,
        // even NONE, because this test comes before the one for empty values.
        if (cals_record_keyword(keyword.c_str()) == nullptr) {
            foreign += (foreign.empty() ? "" : ", ") + keyword + " " + value;
            continue;
        }
        // These values say that nothing was filled in, so losing them is not worth a note.
        if (value == "NONE" || (keyword == "doccls" && value == "UNCLASS")) continue;
        // A known keyword that is not a document keyword gets no note here.
        if (cals_is_document_keyword(keyword.c_str()))
            kept += (kept.empty() ? "" : ", ") + keyword + " " + value;
    }
    if (!kept.empty())
        notes.push_back("pbm records no CALS document records: " + kept + " are not kept");
    if (!foreign.empty()) {
        notes.push_back("records that a CALS header does not hold (its records are " +
                        std::string(CALS_DOCUMENT_KEYWORDS) + "): " + foreign + " are not kept");
    }
    return notes;
}

// The option that keeps what a note says was not carried, where there is one.
std::string optionThatKeeps(int32_t kind, ImageFormat format) {
    // An empty result means that there is nothing to suggest, and notesFor can append it without a
    // test.
    if (kind == CALS_NOTE_NO_ORIENTATION) return "; --upright turns them upright";
    if (kind != CALS_NOTE_NO_RESOLUTION) return "";
    return isFilterFormat(format) ? " (--dpi N records another)" : " (--dpi N records one)";
}

// The notes for page `index` (the first of a document) as it was written: what the library
// says the write could not carry, with the option that keeps it, and calstool's own.
std::vector<std::string> notesFor(cals_export* document, std::size_t index, const AddedInput& first,
                                  const ConversionJob& job) {
    std::vector<std::string> notes;
    if (job.format == ImageFormat::pbm) notes = pbmPageNotes(document, index, job);
    const cals_export_note* written = nullptr;
    size_t count = 0;
    // The library does not write the PBM, so it is asked for notes only for the other formats; PBM
    // has its own from above.
    if (job.format != ImageFormat::pbm) cals_export_page_notes(document, index, &written, &count);
    for (size_t i = 0; i < count; ++i) {
        // What a copy left out of the data comes with every page's losses.
        if (written[i].kind == CALS_NOTE_LEFT_OUT) continue;
        notes.push_back(written[i].text + optionThatKeeps(written[i].kind, job.format));
    }
    // Judged by the first input alone, also where several inputs make up the document.
    if (job.options.thresholdGiven && first.facts.bilevel)
        notes.push_back("--threshold changes nothing: the input is bi-level already");
    return notes;
}

// Uses the open descriptor and not the path. errno is read straight after the failed write, before
// another call can change it.
Outcome writeBytes(const PendingOutput& pending, const void* data, size_t size) {
    if (writeAll(pending.descriptor(), data, size)) return Outcome::success();
    return Outcome::failure("cannot write the file: " + describeSystemError(errno));
}

std::string resolutionText(int32_t across, int32_t down) {
    // 200 and 200 give "200 dpi", as do 200 and 0; 200 and 100 give "200 x 100 dpi". An across of
    // zero or less gives "no resolution", whatever down holds.
    if (across <= 0) return "no resolution";
    if (down > 0 && down != across)
        return std::to_string(across) + " x " + std::to_string(down) + " dpi";
    return std::to_string(across) + " dpi";
}

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// One page of one input: what was read and how it was written, with size, resolution and
// orientation.
std::string pageAccountOf(cals_export* document, std::size_t index, const ConversionJob& job,
                          const AddedInput& first, const std::string& how) {
    // The words after "read" come from the input's facts, while those after "wrote" come from the
    // document's page, which already carries --dpi and --orientation.
    cals_info info{};
    cals_export_page_info(document, index, &info, nullptr);
    // A page turned upright may have changed sides; its size is then not restated.
    const bool turned =
        job.options.upright && info.view_perspective != 0 && info.view_perspective != 6;
    return std::string("read ") + formatOptionName(first.facts.format) + " " +
           sizeText(first.facts.width, first.facts.height) + ", " +
           resolutionText(first.facts.xResolution, first.facts.yResolution) + "; wrote " +
           formatOptionName(job.format) +
           (turned ? std::string() : " " + sizeText(info.width, info.height)) + ", " +
           resolutionText(info.x_dpi, info.y_dpi) + ", viewPerspective " +
           std::to_string(job.options.upright ? 0 : info.view_perspective) + ", " + how + " to " +
           job.output;
}

std::string accountOf(cals_export* document, const std::size_t* page, const ConversionJob& job,
                      const cals_export_report& report, const std::vector<std::string>& inputs,
                      const AddedInput& first) {
    std::string how;
    // With 3 of 5 pages copied the text is "3 of 5 pages' Group 4 code copied, the others
    // re-coded". A PBM leaves copied_pages at 0 and so reads as re-coded.
    if (report.copied_pages == report.pages) {
        how = "Group 4 code copied";
    } else if (report.copied_pages == 0) {
        how = "re-coded";
    } else {
        how = std::to_string(report.copied_pages) + " of " + std::to_string(report.pages) +
              " pages' Group 4 code copied, the others re-coded";
    }
    if (job.options.noVerify) how += " unchecked";
    // Sizes and resolutions are given only for one page from one input; for more, the counts of
    // files and pages stand in for them.
    if (inputs.size() == 1 && report.pages == 1)
        return pageAccountOf(document, page ? *page : 0, job, first, how);
    return "read " + std::to_string(inputs.size()) + (inputs.size() == 1 ? " file" : " files") +
           "; wrote " + formatOptionName(job.format) + ", " + std::to_string(report.pages) +
           (report.pages == 1 ? " page" : " pages") + ", " + how + " to " + job.output;
}

// Returns null when the library cannot make the document, so callers must test it before use. The
// deleter is not run for a null pointer.
Document newDocument(const ConversionJob& job) {
    const ConvertOptions& options = job.options;
    cals_export_options settings{};
    settings.no_verify = options.noVerify;
    settings.pdfa = options.pdfa;
    settings.upright = options.upright;
    settings.threads = job.codecThreads;
    // Zero passes through unchanged and leaves the limit to the library, as it does for the total
    // below.
    settings.max_pixels = static_cast<uint64_t>(options.maxPixels);
    settings.max_total_pixels = static_cast<uint64_t>(options.maxTotalPixels);
    settings.salvage = options.salvage;
    cals_export* made = nullptr;
    if (cals_export_new(&settings, &made) != CALS_OK) made = nullptr;
    return Document(made, cals_export_free);
}

// --dpi, --orientation and --set on every page; a failure, or nothing.
std::optional<ConversionReport> applyOptions(cals_export* document, const ConversionJob& job) {
    const ConvertOptions& options = job.options;
    if (options.dpi) cals_export_set_resolution(document, *options.dpi, 0);
    if (options.orientation) cals_export_set_view_perspective(document, *options.orientation);
    for (const auto& [keyword, value] : options.records) {
        // Stops at the first record that is refused and names its keyword. The whole conversion
        // then fails before anything is written.
        if (cals_export_set_record(document, keyword.c_str(), value.c_str()) != CALS_OK)
            return failure(job.output, "--set " + keyword + ": a record holds one line of text");
    }
    return std::nullopt;
}

// A PBM of the one page, its pixels as the document gives them (upright when asked).
int writePbmPage(cals_export* document, std::size_t index, const std::string& path,
                 cals_export_report& written, std::string& failure) {
    cals_image image{};
    int result = cals_export_page_image(document, index, &image);
    if (result != CALS_OK) return result;
    HostBitmap bitmap;
    bitmap.adopt(image);
    Outcome outcome = writePbmFile(path, bitmap);
    // The result code alone would lose the writer's reason, so the words travel separately in
    // failure, which writeDocument prefers to the general text.
    if (!outcome.ok) {
        failure = outcome.message;
        return CALS_E_WRITE_FAILED;
    }
    // No library writer fills in the report for a PBM. accountOf needs the page count, and
    // copied_pages keeps the zero that writeDocument set.
    written.pages = 1;
    return CALS_OK;
}

// The document, or its page *page (from 0), as bytes of the job's format in pending's file.
int writeFormat(cals_export* document, const ConversionJob& job, const std::size_t* page,
                PendingOutput& pending, cals_export_report& written, std::string& failure) {
    if (job.format == ImageFormat::pbm) {
        // Without a chosen page the whole document is meant, which fits only if it has exactly one
        // page. The reason goes into the report's message, where writeDocument picks it up.
        if (page == nullptr && cals_export_page_count(document) != 1) {
            std::snprintf(written.message, sizeof written.message, "the format holds one page");
            return CALS_E_NOT_SUPPORTED;
        }
        // The PBM writer takes a path, unlike the formats below, whose bytes go through pending's
        // descriptor.
        return writePbmPage(document, page == nullptr ? 0 : *page, pending.writePath(), written,
                            failure);
    }
    void* data = nullptr;
    size_t size = 0;
    const int32_t format = exportFormatOf(job.format);
    int result =
        page == nullptr
            ? cals_export_write_memory(document, format, &data, &size, &written)
            : cals_export_write_page_memory(document, *page, format, &data, &size, &written);
    if (result != CALS_OK) return result;
    // Takes charge of the library's buffer at once, so that it is freed with cals_free whether or
    // not the write succeeds.
    std::unique_ptr<void, decltype(&cals_free)> bytes(data, cals_free);
    Outcome outcome = writeBytes(pending, data, size);
    if (outcome.ok) return CALS_OK;
    failure = outcome.message;
    return CALS_E_WRITE_FAILED;
}

// What a salvage lost of each written page (damaged), or what a copy left out (not), in words.
std::vector<std::string> lossesOf(cals_export* document, const std::size_t* page, bool damaged) {
    std::vector<std::string> words;
    // Forms a half-open range: a null page covers 0 up to the page count, and page 4 covers 4 up
    // to 5.
    const std::size_t first = page == nullptr ? 0 : *page;
    const std::size_t end = page == nullptr ? cals_export_page_count(document) : *page + 1;
    for (std::size_t index = first; index < end; ++index) {
        cals_export_losses losses{};
        // A page's losses are either damaged or not, so a page shows up in at most one of the two
        // lists that writeDocument asks for. An empty description adds nothing.
        if (cals_export_page_losses(document, index, &losses) == CALS_OK &&
            (losses.damaged != 0) == damaged && losses.description[0] != '\0')
            words.push_back(losses.description);
    }
    return words;
}

// Writes the document, or its page *page (from 0), into pending's file.
ConversionReport writeDocument(cals_export* document, const ConversionJob& job,
                               const std::vector<std::string>& inputs,
                               const std::vector<std::string>& readPaths, const AddedInput& first,
                               const std::size_t* page, PendingOutput& pending) {
    // Zeroed first, because the PBM path fills in only some of it and the message is read even
    // when no writer set one.
    cals_export_report written{};
    std::string failed;  // the writer's own words, where it gave any
    int result = writeFormat(document, job, page, pending, written, failed);
    if (result != CALS_OK) {
        // The writer's own words are about the output, so they are used before the result code is
        // looked at.
        if (!failed.empty()) return failure(job.output, failed);
        // Damaged code is the input's fault; anything else the output's.
        if (isDamage(result) && inputs.size() == 1)
            return failure(inputs[0], damageText(result, readPaths[0]));
        return failure(job.output, resultText(result, written.message));
    }
    ConversionReport report;
    report.result = ConversionResult::converted;
    // For a whole document the notes describe its first page, whereas the losses below are
    // gathered from each page written.
    report.notes = notesFor(document, page == nullptr ? 0 : *page, first, job);
    report.account = accountOf(document, page, job, written, inputs, first);
    // Losses from damage become warnings, which runConvert prints even when quiet. What a copy
    // left out joins the notes, and notesFor skips that kind so that it is not told twice.
    report.warnings = lossesOf(document, page, true);
    for (std::string& leftOut : lossesOf(document, page, false))
        report.notes.push_back(std::move(leftOut));
    return report;
}

}  // namespace

ConversionReport convertWithEngine(const ConversionJob& job,
                                   const std::vector<std::string>& readPaths,
                                   PendingOutput& pending) {
    Document document = newDocument(job);
    if (document == nullptr) return failure(job.output, "out of memory");

    // Runs parallel to readPaths: inputs[i] is the name the user gave, and readPaths[i] is the
    // name to open. Messages use the former, so both lists must keep the same order and length.
    std::vector<std::string> inputs = {job.input};
    inputs.insert(inputs.end(), job.moreInputs.begin(), job.moreInputs.end());
    AddedInput first;
    std::vector<std::pair<std::string, std::string>> readNotes;
    for (std::size_t i = 0; i < readPaths.size(); ++i) {
        AddedInput added;
        Outcome outcome = addInput(document.get(), readPaths[i], job, added);
        // One input that cannot be added ends the conversion, even if earlier ones went in;
        // nothing has been written by then.
        if (!outcome.ok) return failure(inputs[i], outcome.message);
        if (!added.readWarning.empty()) readNotes.emplace_back(inputs[i], added.readWarning);
        if (i == 0) first = added;
    }
    // Done after the loop, when the pages of all the inputs are in the document, and before
    // writing.
    if (auto refused = applyOptions(document.get(), job)) return *refused;
    ConversionReport report =
        writeDocument(document.get(), job, inputs, readPaths, first, nullptr, pending);
    // Passed on only for a written file. On a failure the report carries just the reason.
    if (report.ok()) report.readNotes = std::move(readNotes);
    return report;
}

// Reads the whole input into one document, so that writePage can be called for page after page
// without reading the file again. It returns false when the library cannot count or add the pages,
// or when an option is refused, and gives no reason.
bool ExportedPages::open(const ConversionJob& job, const std::string& readPath) {
    int32_t pages = 0;
    if (cals_export_count_pages(readPath.c_str(), &pages) != CALS_OK) return false;
    Document document = newDocument(job);
    // Asks for every page with -1, whatever --page says. The order of the tests matters: the
    // document must exist before a file is added, and the options come after the pages.
    if (document == nullptr ||
        cals_export_add_file(document.get(), readPath.c_str(), -1) != CALS_OK ||
        applyOptions(document.get(), job))
        return false;
    // The members are set only once everything has succeeded, so a failed open leaves them as they
    // were.
    pages_ = pages;
    readPath_ = readPath;
    // release gives up the first owner's hold, so the document is freed once, by the shared
    // pointer.
    document_ = std::shared_ptr<cals_export>(document.release(), cals_export_free);
    return true;
}

// Needs an earlier open that returned true. Pages count from 1, so page 1 is index 0; a page of 0
// would turn into a huge index. Each call may bring its own job, with its own output and pending
// file.
ConversionReport ExportedPages::writePage(const ConversionJob& pageJob, int32_t page,
                                          PendingOutput& pending) {
    const std::size_t index = static_cast<std::size_t>(page - 1);
    // The facts are taken afresh from this page, so that the account gives its own size and
    // resolution. One input and one read path are passed, which lets damage be reported against
    // the input.
    return writeDocument(document_.get(), pageJob, {pageJob.input}, {readPath_},
                         codedInput(document_.get(), index, pages_), &index, pending);
}
