#include "tools/batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <system_error>

#include "tools/messages.h"
#include "tools/page_split.h"
#include "tools/pending_output.h"

namespace fs = std::filesystem;

namespace {

// An input and the path that its output takes under the output folder.
struct Input {
    std::string path;
    fs::path under;
};

// The path below the output folder of a file given as path: its own relative path where it
// stays below the working folder, else its name.
fs::path placeOf(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    bool stays = normal.is_relative() && !normal.empty() && *normal.begin() != "..";
    return stays ? normal : normal.filename();
}

bool isOutputFolder(const fs::path& folder, const std::string& outputDirectory) {
    std::error_code error;
    return fs::equivalent(folder, outputDirectory, error) && !error;
}

// Every file below folder, sorted, without the output folder and calstool's temporary files.
Outcome walkFolder(const std::string& folder, const std::string& outputDirectory,
                   std::vector<Input>& inputs) {
    std::error_code error;
    std::vector<fs::path> found;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            if (isOutputFolder(entry.path(), outputDirectory)) walk.disable_recursion_pending();
            continue;
        }
        if (isPendingOutputName(entry.path().filename().string())) continue;
        found.push_back(entry.path());
    }
    if (error) return Outcome::failure("cannot read the folder: " + error.message());
    std::sort(found.begin(), found.end());
    const fs::path base = placeOf(folder);
    for (const fs::path& file : found) {
        inputs.push_back({file.string(), base / file.lexically_relative(folder)});
    }
    return Outcome::success();
}

Outcome readFileList(const std::string& listName, std::vector<std::string>& names) {
    std::ifstream opened;
    if (listName != "-") {
        opened.open(listName, std::ios::binary);
        if (!opened) return Outcome::failure("cannot open the list of files");
    }
    std::istream& list = listName == "-" ? std::cin : opened;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    if (list.bad()) return Outcome::failure("cannot read the list of files");
    return Outcome::success();
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A file, or with -r every file below a folder.
Outcome addInput(const std::string& file, const CommandLine& line, std::vector<Input>& inputs) {
    if (!line.recursive || !isFolder(file)) {
        inputs.push_back({file, placeOf(file)});
        return Outcome::success();
    }
    Outcome walked = walkFolder(file, line.outputDirectory, inputs);
    if (!walked.ok) walked.message = fileErrorLine(file, walked.message);
    return walked;
}

// The FILE arguments, then the lines of --files-from, each folder walked with -r.
Outcome gatherInputs(const CommandLine& line, std::vector<Input>& inputs) {
    std::vector<std::string> names = line.files;
    if (!line.filesFrom.empty()) {
        Outcome listed = readFileList(line.filesFrom, names);
        if (!listed.ok) {
            listed.message = fileErrorLine(line.filesFrom, listed.message);
            return listed;
        }
    }
    for (const std::string& name : names) {
        Outcome added = addInput(name, line, inputs);
        if (!added.ok) return added;
    }
    return Outcome::success();
}

// With --split-pages, an input whose output has a page file's name (x-p0001.png) would clash with
// the pages of the input written to x.png, if that one has several: it is not converted.
void refusePageFileClashes(std::vector<BatchItem>& items) {
    std::map<std::string, std::string> inputOf;
    for (const BatchItem& item : items) inputOf.emplace(item.output, item.input);
    for (BatchItem& item : items) {
        const std::string split = splitOutputOf(item.output);
        auto other = inputOf.find(split);
        if (split.empty() || other == inputOf.end() || !item.refusal.empty()) continue;
        item.refusal = "not converted: " + item.output + " may be a page of " + other->second +
                       ", written to " + split + " with --split-pages";
    }
}

}  // namespace

InputList listInputs(const CommandLine& line) {
    InputList list;
    std::vector<Input> inputs;
    list.outcome = gatherInputs(line, inputs);
    if (!list.outcome.ok) return list;
    for (Input& input : inputs) list.paths.push_back(std::move(input.path));
    return list;
}

BatchPlan planBatch(const CommandLine& line) {
    BatchPlan plan;
    std::vector<Input> inputs;
    plan.outcome = gatherInputs(line, inputs);
    if (!plan.outcome.ok) return plan;
    std::map<std::string, std::string> firstInputOf;
    for (const Input& input : inputs) {
        BatchItem item;
        item.input = input.path;
        fs::path output = (fs::path(line.outputDirectory) / input.under).lexically_normal();
        output.replace_extension(formatExtension(*line.convert.to));
        item.output = output.string();
        if (input.path == "-") {
            item.refusal = "standard input (-) serves only convert IN OUT";
        } else if (auto [entry, added] = firstInputOf.emplace(item.output, input.path); !added) {
            item.refusal = "not converted: " + entry->second + " is also written to " + item.output;
        }
        plan.items.push_back(std::move(item));
    }
    if (line.convert.splitPages) refusePageFileClashes(plan.items);
    return plan;
}
