#include "tools/batch_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/convert_command.h"
#include "tools/messages.h"
#include "tools/progress_bar.h"

namespace {

struct BatchItem {
    std::string input;
    std::string output;
    std::string collidesWith;  // an earlier input that writes the same output
    bool ok = false;
};

std::vector<BatchItem> planOutputs(const CommandLine& line) {
    namespace fs = std::filesystem;
    std::vector<BatchItem> items;
    std::map<std::string, std::string> firstInputOf;
    for (const std::string& input : line.files) {
        BatchItem item;
        item.input = input;
        fs::path output = fs::path(line.outputDirectory) / fs::path(input).filename();
        output.replace_extension(formatExtension(*line.convert.to));
        item.output = output.string();
        auto [entry, added] = firstInputOf.emplace(item.output, input);
        if (!added) item.collidesWith = entry->second;
        items.push_back(std::move(item));
    }
    return items;
}

void convertItem(BatchItem& item, const CommandLine& line, int32_t codecThreads,
                 ProgressBar& progress) {
    if (!item.collidesWith.empty()) {
        progress.printLine(fileErrorLine(item.input, "not converted: " + item.collidesWith +
                                                         " is also written to " + item.output));
        return;
    }
    ConversionReport report =
        convertFile(item.input, item.output, *line.convert.to, line.convert, codecThreads);
    for (const std::string& note : report.notes) {
        progress.printLine(fileErrorLine(item.output, "note: " + note));
    }
    if (!report.outcome.ok) {
        progress.printLine(fileErrorLine(report.failedFile, report.outcome.message));
    }
    item.ok = report.outcome.ok;
}

unsigned threadCount(const CommandLine& line, std::size_t files) {
    unsigned wanted =
        line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(wanted, files));
}

}  // namespace

int runBatch(const CommandLine& line) {
    std::error_code error;
    std::filesystem::create_directories(line.outputDirectory, error);
    if (error) {
        std::cerr << fileErrorLine(line.outputDirectory,
                                   "cannot create the directory: " + error.message())
                  << '\n';
        return 1;
    }
    std::vector<BatchItem> items = planOutputs(line);
    const unsigned threads = threadCount(line, items.size());
    // Files run side by side; each one codes its tiles on a single thread then.
    const int32_t codecThreads = threads > 1 ? 1 : 0;
    ProgressBar progress(items.size(), isatty(STDERR_FILENO) != 0, std::cerr);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < items.size(); i = next++) {
            convertItem(items[i], line, codecThreads, progress);
            progress.advance();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    progress.finish();

    std::size_t converted =
        std::count_if(items.begin(), items.end(), [](const BatchItem& item) { return item.ok; });
    std::size_t failed = items.size() - converted;
    std::cout << "converted " << converted << " of " << items.size() << " files to "
              << formatOptionName(*line.convert.to) << " in " << line.outputDirectory;
    if (failed != 0) std::cout << "; " << failed << " failed";
    std::cout << '\n';
    return failed == 0 ? 0 : 1;
}
