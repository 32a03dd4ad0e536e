/*
 * Checks files on worker threads and prints their findings in input order, as text or as one JSON
 * object per line. runCheck takes the paths from listInputs and gives them to OrderedChecks, whose
 * workers run checkOneFile while the calling thread alone prints, counts verdicts and moves the
 * progress bar. An atomic index deals out the files; a mutex and a condition variable guard the
 * way back for the results. The verdict counts, together with any folder that could not be read,
 * decide the exit status.
 */
#include "tools/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "calsfilter/calsfilter_check.h"
#include "tools/batch_plan.h"
#include "tools/json_text.h"
#include "tools/messages.h"
#include "tools/progress_bar.h"

namespace {

constexpr int exitOk = 0;
constexpr int exitErrors = 1;

// The order matters: the values index the names in verdictName and the counts in runCheck and
// totalLine.
enum class Verdict { ok, warnings, errors };

const char* severityName(int32_t severity) {
    switch (severity) {
        case CALS_SEVERITY_ERROR:
            return "error";
        case CALS_SEVERITY_WARNING:
            return "warning";
        default:
            return "note";
    }
}

// ok, warnings or errors; notes alone leave a file ok.
Verdict verdictOf(const cals_report& report) {
    if (report.worst == CALS_SEVERITY_ERROR) return Verdict::errors;
    if (report.worst == CALS_SEVERITY_WARNING) return Verdict::warnings;
    return Verdict::ok;
}

const char* verdictName(Verdict verdict) {
    static constexpr const char* names[] = {"ok", "warnings", "errors"};
    return names[static_cast<int>(verdict)];
}

std::size_t countOf(const cals_report& report, int32_t severity) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < report.finding_count; ++i)
        if (report.findings[i].severity == severity) ++count;
    return count;
}

// One line per finding, then the summary: a file x.cal with one error and two notes ends in
// "x.cal: errors (1 errors, 0 warnings, 2 notes)".
std::string textOf(const std::string& file, const cals_report& report) {
    std::ostringstream text;
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        text << file << ": " << severityName(finding.severity) << " at byte " << finding.offset
             << ": " << finding.message << "\n";
    }
    text << file << ": " << verdictName(verdictOf(report)) << " ("
         << countOf(report, CALS_SEVERITY_ERROR) << " errors, "
         << countOf(report, CALS_SEVERITY_WARNING) << " warnings, "
         << countOf(report, CALS_SEVERITY_NOTE) << " notes)\n";
    return text.str();
}

std::string jsonOf(const std::string& file, const cals_report& report) {
    std::ostringstream line;
    line << "{\"file\": " << jsonString(file) << ", \"format\": " << report.format
         << ", \"width\": " << report.width << ", \"height\": " << report.height
         << ", \"result\": \"" << verdictName(verdictOf(report)) << "\", \"findings\": [";
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        const cals_finding& finding = report.findings[i];
        line << (i ? ", " : "") << "{\"severity\": \"" << severityName(finding.severity)
             << "\", \"offset\": " << finding.offset
             << ", \"message\": " << jsonString(finding.message) << "}";
    }
    line << "]}\n";
    return line.str();
}

// What one file gave, ready to print.
struct FileResult {
    Verdict verdict = Verdict::ok;
    std::string out;    // for standard output
    std::string error;  // for standard error
};

FileResult checkOneFile(const std::string& file, const CommandLine& line,
                        const cals_check_options& options) {
    FileResult result;
    cals_report report{};
    const int status = cals_check_file(file.c_str(), &options, &report);
    // A check that could not be carried out counts as an error even under -q. With --json the file
    // still gets its object on standard output, holding "error" in place of "result" and
    // "findings", besides the line for standard error.
    if (status != CALS_OK) {
        result.verdict = Verdict::errors;
        result.error = fileErrorLine(file, describeFilterResult(status)) + "\n";
        if (line.json) {
            result.out = "{\"file\": " + jsonString(file) +
                         ", \"error\": " + jsonString(describeFilterResult(status)) + "}\n";
        }
        return result;
    }
    result.verdict = verdictOf(report);
    // -q hides only files whose verdict is ok, in JSON as in text.
    const bool shown = line.verbosity != Verbosity::quiet || result.verdict != Verdict::ok;
    if (shown) result.out = line.json ? jsonOf(file, report) : textOf(file, report);
    // Must come after the text is built, since jsonOf and textOf read the findings out of the
    // report; the strings they return are copies.
    cals_report_free(&report);
    return result;
}

// Never more threads than files and never fewer than one: -j 8 with 3 files gives 3, and no files
// at all gives 1. hardware_concurrency may return 0 when the count is unknown, hence the inner
// max.
unsigned threadCount(const CommandLine& line, std::size_t files) {
    const unsigned wanted =
        line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, files)));
}

// Checks the files on several threads and hands each result on in the order of the files, as
// soon as it and all before it are done.
class OrderedChecks {
  public:
    // Keeps references to the files and the command line, so both must outlive this object. The
    // result vectors get their full size here and are not resized while workers use them.
    OrderedChecks(const std::vector<std::string>& files, const CommandLine& line)
        : files_(files), line_(line), results_(files.size()), done_(files.size(), false) {
        options_.max_pixels = static_cast<uint64_t>(line.convert.maxPixels);
    }

    // Meant to be called once per object, as next_ and done_ are not reset. `print` runs on the
    // calling thread and outside the lock, so slow output does not stop workers from storing
    // results.
    template <typename Print>
    void run(Print print) {
        std::vector<std::thread> workers;
        const unsigned threads = threadCount(line_, files_.size());
        try {
            for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked (no memory for a stack, the process's limit of threads):
            // those started share the files; with none, this one checks them all first.
        }
        if (workers.empty()) work();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            FileResult result;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate covers both a file finished before the wait began and a wake-up
                // for another file: if file 2 is done before file 0, this thread wakes, finds
                // done_[0] still false and sleeps on, while result 2 stays in results_ for its
                // turn.
                ready_.wait(lock, [&] { return done_[i]; });
                result = std::move(results_[i]);
            }
            print(result);
        }
        // The results are all printed by now, but workers may still be leaving their loops;
        // destroying a thread that was not joined would end the process.
        for (std::thread& worker : workers) worker.join();
    }

  private:
    void work() {
        // The atomic increment gives each index to one worker. Each worker stops at its first
        // index past the end, so next_ finishes above the number of files.
        for (std::size_t i = next_++; i < files_.size(); i = next_++) {
            // Runs without the lock, otherwise the files would be checked one after another.
            FileResult result = checkOneFile(files_[i], line_, options_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                results_[i] = std::move(result);
                done_[i] = true;
            }
            // One wake-up is enough because only the thread in run() waits.
            ready_.notify_one();
        }
    }

    const std::vector<std::string>& files_;
    const CommandLine& line_;
    cals_check_options options_{};
    std::vector<FileResult> results_;
    // vector<bool> packs its flags into shared words, so even writes to different files' flags
    // need the mutex.
    std::vector<bool> done_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
};

std::string totalLine(const std::size_t counts[3]) {
    const std::size_t files = counts[0] + counts[1] + counts[2];
    return "checked " + std::to_string(files) + (files == 1 ? " file: " : " files: ") +
           std::to_string(counts[0]) + " ok, " + std::to_string(counts[1]) + " with warnings, " +
           std::to_string(counts[2]) + " with errors\n";
}

}  // namespace

int runCheck(const CommandLine& line) {
    InputList inputs = listInputs(line);
    if (!inputs.outcome.ok) {
        std::cerr << inputs.outcome.message << '\n';
        return exitErrors;
    }
    for (const std::string& skipped : inputs.skipped) std::cerr << skipped << '\n';
    std::size_t counts[3] = {};
    // A bar on the terminal while the findings go to a file.
    const bool barShown = line.verbosity != Verbosity::quiet && isatty(STDERR_FILENO) != 0 &&
                          isatty(STDOUT_FILENO) == 0;
    ProgressBar progress(inputs.paths.size(), barShown, std::cerr);
    OrderedChecks checks(inputs.paths, line);
    checks.run([&](const FileResult& result) {
        // Needs no lock, since run() calls this on the thread that called it.
        ++counts[static_cast<int>(result.verdict)];
        // The test for empty also keeps size() - 1 from wrapping around; the character cut off is
        // the newline that checkOneFile added.
        if (!result.error.empty())
            progress.printLine(result.error.substr(0, result.error.size() - 1));
        std::cout << result.out;
        progress.advance();
    });
    progress.finish();
    // The JSON stream holds one object per file; its total is for the reader at the terminal.
    (line.json ? std::cerr : std::cout) << totalLine(counts);
    // Warnings alone leave the status at 0, while a folder that could not be read makes it 1 even
    // if each file checked was ok.
    const bool errors = counts[static_cast<int>(Verdict::errors)] != 0 || inputs.incomplete;
    return errors ? exitErrors : exitOk;
}
