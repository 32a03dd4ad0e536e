#include "tools/batch_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/batch_plan.h"
#include "tools/batch_report.h"
#include "tools/conversion.h"
#include "tools/messages.h"
#include "tools/pending_output.h"
#include "tools/progress_bar.h"

namespace {

ConversionReport refused(const BatchItem& item) {
    ConversionReport report;
    report.failedFile = item.input;
    report.message = item.refusal;
    return report;
}

ConversionReport convertItem(const BatchItem& item, const CommandLine& line, int32_t codecThreads) {
    if (!item.refusal.empty()) return refused(item);
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(item.output).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        ConversionReport report;
        report.failedFile = folder.string();
        report.message = "cannot create the folder: " + error.message();
        return report;
    }
    ConversionJob job{item.input, item.output, *line.convert.to, line.convert, codecThreads, {}};
    job.syncFolder = false;
    return convertFile(job);
}

void printReport(const BatchRecord& record, const CommandLine& line, ProgressBar& progress) {
    const ConversionReport& report = record.report;
    const bool quiet = line.verbosity == Verbosity::quiet;
    if (!quiet) {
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
            record.report.result = ConversionResult::failed;
            record.report.failedFile = folder;
            record.report.message = "cannot write the folder: " + describeSystemError(error);
        }
    }
}

void printSummary(const std::vector<BatchRecord>& records, const CommandLine& line) {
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

}  // namespace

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
    std::vector<BatchRecord> records(plan.items.size());
    const BatchThreads threads = batchThreads(line.jobs, plan.items.size());
    const bool barShown = line.verbosity != Verbosity::quiet && isatty(STDERR_FILENO) != 0;
    ProgressBar progress(plan.items.size(), barShown, std::cerr);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < plan.items.size(); i = next++) {
            const BatchItem& item = plan.items[i];
            records[i] = {item.input, item.output, convertItem(item, line, threads.codecThreads)};
            // Pages split into files are known by the first.
            if (!records[i].report.pageFiles.empty())
                records[i].output = records[i].report.pageFiles.front();
            printReport(records[i], line, progress);
            progress.advance();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads.jobs; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    progress.finish();

    syncOutputFolders(records);
    printSummary(records, line);
    bool allDone = std::all_of(records.begin(), records.end(),
                               [](const BatchRecord& record) { return record.report.ok(); });
    if (!line.reportPath.empty()) {
        Outcome written = writeBatchReport(line.reportPath, records);
        if (!written.ok) {
            std::cerr << fileErrorLine(line.reportPath, written.message) << '\n';
            allDone = false;
        }
    }
    return allDone ? 0 : 1;
}
