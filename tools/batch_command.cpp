/*
 * Converts a list of input files into one output folder on several threads and returns the exit
 * status. The plan, the output folder and the report's path are settled before the first
 * conversion; after that a failed conversion stays with its own file. The workers draw item
 * numbers from a shared counter and put each result into the record of the same number. Once they
 * are joined, the output folders are synced, which can still turn a converted record into a failed
 * one, so the summary, the report and the exit status come after it.
 */
#include "tools/batch_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "io/output_file.h"
#include "io/temporaries.h"
#include "tools/batch_plan.h"
#include "tools/batch_report.h"
#include "tools/conversion.h"
#include "tools/messages.h"
#include "tools/pending_output.h"
#include "tools/progress_bar.h"

namespace {

constexpr int exitBadCommandLine = 2;

// Gives an item that the plan has already ruled out a report of its own, so that it is counted and
// listed with the rest; skipped() decides whether it weighs as a failure.
ConversionReport refused(const BatchItem& item) {
    ConversionReport report;
    report.result = item.skipped() ? ConversionResult::skipped : ConversionResult::failed;
    report.failedFile = item.input;
    report.message = item.message;
    return report;
}

// The result is left at ConversionReport's default, so this function, like convertItemSafely
// below, depends on that default meaning failure.
ConversionReport failedAt(const std::string& file, const std::string& message) {
    ConversionReport report;
    report.failedFile = file;
    report.message = message;
    return report;
}

// True when output, after every link on its way (its folders' and its own), lies below the
// output folder.
bool staysBelow(const std::filesystem::path& output, const std::string& outputDirectory) {
    std::error_code error;
    // canonical needs a folder that exists, which is why runBatch creates it before any worker
    // starts. The output itself may not exist yet, so weakly_canonical resolves the part of its
    // path that does. An error in either counts as lying outside.
    const std::filesystem::path root = std::filesystem::canonical(outputDirectory, error);
    if (error) return false;
    const std::filesystem::path real = std::filesystem::weakly_canonical(output, error);
    if (error) return false;
    // The comparison goes by path components, not by text. With the root /out, /out/a/b.png gives
    // a/b.png and passes, while /out2/b.png gives ../out2/b.png and is refused. A result of "." is
    // the output folder itself.
    const std::filesystem::path below = real.lexically_relative(root);
    return !below.empty() && *below.begin() != ".." && below != ".";
}

// The output folders of a batch, each swept once of the unfinished files that ended runs left.
class FolderSweep {
  public:
    void sweep(const std::string& folder) {
        std::lock_guard<std::mutex> hold(lock_);
        // The lock is held during the removal, so another worker with an output in the same folder
        // waits for the sweep to end before it starts its own conversion there.
        if (swept_.insert(folder).second) cals::io::removeStaleTemporaries(folder);
    }

  private:
    std::mutex lock_;
    std::set<std::string> swept_;
};

ConversionReport convertItem(const BatchItem& item, const CommandLine& line, int32_t codecThreads,
                             FolderSweep& sweep) {
    if (item.why != cals::batch::Why::none) return refused(item);
    // Checked before any folder is made: a link inside the output folder must not lead there.
    if (!staysBelow(item.output, line.outputDirectory))
        return failedAt(item.output,
                        "not written: a link leads it outside " + line.outputDirectory);
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(item.output).parent_path();
    // A bare file name has no parent path, and asking for an empty folder would be an error; the
    // sweep below then takes the current folder. A folder that already exists is no error.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) return failedAt(folder.string(), "cannot create the folder: " + error.message());
    sweep.sweep(folder.empty() ? "." : folder.string());
    ConversionJob job{item.input, item.output, *line.convert.to, line.convert, codecThreads, {}};
    // syncOutputFolders does this once per folder after all conversions, instead of once per file.
    job.syncFolder = false;
    if (item.foundByWalk) job.inputFound = InputSource::Found::byWalk;
    return convertFile(job);
}

// A file that fails in a way its conversion could not catch (no memory, mostly) fails alone:
// on a worker thread an exception would end the whole batch without a word.
ConversionReport convertItemSafely(const BatchItem& item, const CommandLine& line,
                                   int32_t codecThreads, FolderSweep& sweep) {
    ConversionReport report;
    report.failedFile = item.input;
    try {
        return convertItem(item, line, codecThreads, sweep);
    } catch (const std::bad_alloc&) {
        report.message = "out of memory";
    } catch (const std::exception& failure) {
        report.message = failure.what();
    }
    return report;
}

// Quiet drops the notes and the skipped files but never a failure. The lines go through progress
// and not straight to std::cerr, because the bar is drawn on that same stream.
void printReport(const BatchRecord& record, const CommandLine& line, ProgressBar& progress) {
    const ConversionReport& report = record.report;
    const bool quiet = line.verbosity == Verbosity::quiet;
    if (!quiet) {
        for (const auto& [file, note] : report.readNotes)
            progress.printLine(fileErrorLine(file, "note: " + note));
        for (const std::string& note : report.notes)
            progress.printLine(fileErrorLine(record.output, "note: " + note));
    }
    if (line.verbosity == Verbosity::verbose && report.result == ConversionResult::converted)
        progress.printLine(fileErrorLine(record.input, report.account));
    if (report.result == ConversionResult::failed ||
        (report.result == ConversionResult::skipped && !quiet)) {
        progress.printLine(fileErrorLine(report.failedFile, report.message));
    }
}

// Each folder that received an output is synced once, after all of them.
void syncOutputFolders(std::vector<BatchRecord>& records) {
    std::set<std::string> folders;
    for (const BatchRecord& record : records) {
        if (record.report.result == ConversionResult::converted)
            folders.insert(std::filesystem::path(record.output).parent_path().string());
    }
    for (const std::string& folder : folders) {
        int error = cals::io::syncFolder(folder);
        if (error == 0) continue;
        for (BatchRecord& record : records) {
            if (record.report.result != ConversionResult::converted ||
                std::filesystem::path(record.output).parent_path().string() != folder)
                continue;
            // Every file converted into the folder is affected, so each of its records changes to
            // failed. The per-file lines are already printed by then, so this failure shows in the
            // summary, the report and the exit status.
            record.report.result = ConversionResult::failed;
            record.report.failedFile = folder;
            record.report.message = "cannot write the folder: " + describeSystemError(error);
        }
    }
}

void printSummary(const std::vector<BatchRecord>& records, const CommandLine& line) {
    // The results serve as indexes, so ConversionResult must keep to the values 0 to 2; another
    // result would need a longer array.
    std::size_t counts[3] = {};
    for (const BatchRecord& record : records) ++counts[static_cast<int>(record.report.result)];
    const std::size_t failed = counts[static_cast<int>(ConversionResult::failed)];
    const std::size_t skipped = counts[static_cast<int>(ConversionResult::skipped)];
    std::cout << "converted " << counts[static_cast<int>(ConversionResult::converted)] << " of "
              << records.size() << " files to " << formatOptionName(*line.convert.to) << " in "
              << line.outputDirectory;
    std::size_t split = 0;
    std::size_t pageFiles = 0;
    for (const BatchRecord& record : records) {
        if (record.report.result != ConversionResult::converted) continue;
        split += record.report.pageFiles.empty() ? 0 : 1;
        pageFiles += record.report.pageFiles.size();
    }
    if (split != 0) std::cout << " (" << split << " split into " << pageFiles << " page files)";
    if (skipped != 0) std::cout << "; " << skipped << " left as they were";
    if (failed != 0) std::cout << "; " << failed << " failed:";
    std::cout << '\n';
    for (const BatchRecord& record : records) {
        if (record.report.result != ConversionResult::failed) continue;
        std::cout << "  " << record.report.failedFile << ": " << record.report.message << '\n';
    }
}

// Why --report may not be written where it says, found before any input is read: it names an
// input or an output of the batch.
std::string reportRefusal(const std::vector<BatchItem>& items) {
    for (const BatchItem& item : items) {
        if (item.why == cals::batch::Why::reportIsInput)
            return "--report names an input of the batch; nothing was converted";
        if (item.why == cals::batch::Why::reportIsOutput)
            return "--report names an output of the batch; nothing was converted";
    }
    return {};
}

}  // namespace

// Never starts more jobs than there are files, and never fewer than one, even for an empty batch.
// With no number asked for and 8 hardware threads, 3 files give 3 jobs with codecThreads 1, and a
// single file gives 1 job with codecThreads 0. hardware_concurrency may return 0 when it does not
// know, hence the inner minimum of 1.
BatchThreads batchThreads(unsigned jobsAsked, std::size_t files) {
    unsigned wanted =
        jobsAsked != 0 ? jobsAsked : std::max(1u, std::thread::hardware_concurrency());
    BatchThreads threads;
    threads.jobs =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, files)));
    // Files run side by side; each one codes its tiles on a single thread then.
    threads.codecThreads = threads.jobs > 1 ? 1 : 0;
    return threads;
}

int runBatch(const CommandLine& line) {
    BatchPlan plan = planBatch(line);
    if (!plan.outcome.ok) {
        std::cerr << plan.outcome.message << '\n';
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(line.outputDirectory, error);
    if (error) {
        std::cerr << fileErrorLine(line.outputDirectory,
                                   "cannot create the directory: " + error.message())
                  << '\n';
        return 1;
    }
    PendingOutput report;
    if (!line.reportPath.empty()) {
        std::string refusal = reportRefusal(plan.items);
        // The path is opened only when the plan has no objection to it, so that a report named
        // like an input or output never touches that file. Otherwise success stands in, which
        // keeps the refusal already found.
        if (Outcome opened = refusal.empty() ? report.open(line.reportPath) : Outcome::success();
            !opened.ok)
            refusal = "--report cannot be written: " + opened.message;
        if (!refusal.empty()) {
            std::cerr << fileErrorLine(line.reportPath, refusal) << '\n';
            return exitBadCommandLine;
        }
    }
    // Sized in full beforehand, so that each worker can fill its own element without a lock and
    // nothing moves in memory. The records keep the plan's order, whichever file finishes first.
    std::vector<BatchRecord> records(plan.items.size());
    const BatchThreads threads = batchThreads(line.jobs, plan.items.size());
    const bool barShown = line.verbosity != Verbosity::quiet && isatty(STDERR_FILENO) != 0;
    ProgressBar progress(plan.items.size(), barShown, std::cerr);
    std::atomic<std::size_t> next{0};
    FolderSweep sweep;
    auto work = [&] {
        // next++ on the atomic hands each number to exactly one worker. A slow file holds up only
        // the worker that has it, while the others go on drawing.
        for (std::size_t i = next++; i < plan.items.size(); i = next++) {
            const BatchItem& item = plan.items[i];
            records[i] = {item.input, item.output,
                          convertItemSafely(item, line, threads.codecThreads, sweep)};
            // Pages split into files are known by the first.
            if (!records[i].report.pageFiles.empty())
                records[i].output = records[i].report.pageFiles.front();
            // Comes after the change of output above, so that notes on a split file name its first
            // page file.
            printReport(records[i], line, progress);
            progress.advance();
        }
    };
    std::vector<std::thread> workers;
    try {
        // Counts from 1 because the calling thread works too: 4 jobs start 3 threads here.
        for (unsigned t = 1; t < threads.jobs; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: those started and this one share the files.
    }
    work();
    // The workers use this function's local variables by reference, so they must all end before it
    // returns, and only after that may the records be read or changed without a lock.
    for (std::thread& worker : workers) worker.join();
    progress.finish();

    syncOutputFolders(records);
    printSummary(records, line);
    bool allDone = std::all_of(records.begin(), records.end(),
                               [](const BatchRecord& record) { return record.report.ok(); });
    // The report is written even when files failed, since it records them as well; failing to
    // write it makes the exit status 1 although every conversion succeeded.
    if (!line.reportPath.empty()) {
        Outcome written = writeBatchReport(report, records);
        if (!written.ok) {
            std::cerr << fileErrorLine(line.reportPath, written.message) << '\n';
            allDone = false;
        }
    }
    return allDone ? 0 : 1;
}
