/*
 * Converts an input page by page, each page to a file of its own, so that either all the pages
 * still to be written are put in place or the call fails. convertEachPage opens and counts the
 * input once, writes each page to a PendingOutput, and commits them together after the loop. Pages
 * whose output may not be replaced are counted and left out.
 */
#include "tools/page_split.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "batch/page_files.h"
#include "tools/export_conversion.h"
#include "tools/image_description.h"
#include "tools/input_source.h"

namespace {

ConversionReport failure(const std::string& file, std::string message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = std::move(message);
    return report;
}

// Keeps the order of first appearance, so a note that several pages share is reported once.
void addNew(std::vector<std::string>& into, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (std::find(into.begin(), into.end(), line) == into.end()) into.push_back(line);
    }
}

// One page's conversion, written but not yet in place.
struct PageOutput {
    ConversionJob job;
    PendingOutput pending;
    ConversionReport report;
};

// What --verbose says of the pages written.
std::string accountOf(const std::vector<std::unique_ptr<PageOutput>>& written, int32_t pages) {
    // written must not be empty; the caller returns earlier when it is. If page 1 of 3 was kept,
    // this says "wrote 2 of 3 pages" and gives the account of page 2.
    const ConversionReport& first = written.front()->report;
    if (pages == 1) return first.account;
    return "wrote " + std::to_string(written.size()) + " of " + std::to_string(pages) +
           " pages, a file each, " + written.front()->job.output + " to " +
           written.back()->job.output + "; page " +
           std::to_string(written.front()->job.options.page.value_or(1)) + ": " + first.account;
}

}  // namespace

ConversionReport convertEachPage(const ConversionJob& job) {
    InputSource source;
    if (Outcome opened =
            source.open(job.input, inputByteLimit(job.options.maxPixels), job.inputFound);
        !opened.ok)
        return failure(job.input, opened.message);
    const int32_t pages = countImagePages(source.readPath());
    // The exports read a file of their formats once for all its pages.
    std::optional<ExportedPages> readOnce;
    if (pages > 1) {
        readOnce.emplace();
        // If the exports cannot open the input this way, the empty optional sends each page
        // through writeConversion instead.
        if (!readOnce->open(job, source.readPath())) readOnce.reset();
    }

    // Every page is written under a temporary name first; only when all are whole do they go
    // into place, together.
    std::vector<std::unique_ptr<PageOutput>> written;
    std::vector<std::string> pageFiles;
    std::size_t kept = 0;
    ConversionReport last;
    for (int32_t page = 1; page <= pages; ++page) {
        auto output = std::make_unique<PageOutput>();
        output->job = job;
        // The copied job stands for one page, so the split request is cleared. With a single page
        // the output name and page option stay as given.
        output->job.options.splitPages = false;
        if (pages > 1) {
            output->job.output = cals::batch::pageFileName(job.output, page, pages);
            output->job.options.page = page;
            pageFiles.push_back(output->job.output);
        }
        if (auto refused = outputRefusal(output->job)) {
            // Only a skipped page lets the loop go on; any other refusal ends the call before
            // anything is committed.
            if (refused->result != ConversionResult::skipped) return *refused;
            ++kept;
            last = *refused;
            continue;
        }
        if (Outcome opened = output->pending.open(output->job.output); !opened.ok)
            return failure(output->job.output, opened.message);
        output->report = pages > 1 && readOnce
                             ? readOnce->writePage(output->job, page, output->pending)
                             : writeConversion(output->job, {source.readPath()}, output->pending);
        if (output->report.result != ConversionResult::converted) {
            // The page number is added only when the input is at fault, since a failure of an
            // output already names that page's file.
            if (pages > 1 && output->report.failedFile == job.input)
                output->report.message = "page " + std::to_string(page) + ": " +
                                         output->report.message + "; no page written";
            return output->report;
        }
        written.push_back(std::move(output));
    }
    // Reached when every page was skipped. With 3 pages the report names the first file and "the
    // other 2 pages"; with one page the refusal is returned with its own message.
    if (written.empty()) {
        if (pages > 1) {
            last.failedFile = pageFiles.front();
            last.message = "exists already, as do the files of the other " +
                           std::to_string(pages - 1) + " pages; left as they are (--no-clobber)";
        }
        last.pageFiles = std::move(pageFiles);
        return last;
    }

    std::vector<PendingOutput*> pending;
    for (const auto& output : written) pending.push_back(&output->pending);
    // A failed commit is reported under the first written page's file, whichever page caused it.
    Outcome committed =
        PendingOutput::commitTogether(pending, !job.options.noClobber, job.syncFolder);
    if (!committed.ok) return failure(written.front()->job.output, committed.message);

    ConversionReport report;
    report.result = ConversionResult::converted;
    for (const auto& output : written) {
        addNew(report.notes, output->report.notes);
        addNew(report.warnings, output->report.warnings);
    }
    // Lists the kept files as well as the new ones, and stays empty for a one-page input.
    report.pageFiles = std::move(pageFiles);
    if (kept != 0) {
        report.notes.push_back(std::to_string(kept) + " of " + std::to_string(pages) +
                               " page files existed already; left as they are (--no-clobber)");
    }
    report.account = accountOf(written, pages);
    return report;
}
