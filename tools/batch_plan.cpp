#include "tools/batch_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

#include "tools/messages.h"
#include "tools/page_split.h"
#include "tools/pending_output.h"

namespace fs = std::filesystem;

namespace {

// An input and the path that its output takes under the output folder; or a file that a walk
// found and does not read, and why.
struct Input {
    std::string path;
    fs::path under;
    std::string skipped;
    bool foundByWalk = false;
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

using FolderIdentity = std::pair<dev_t, ino_t>;

bool identityOf(const fs::path& folder, FolderIdentity& identity) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// Why a file found below a folder is not read, or nothing: only regular files are read (a FIFO
// would wait for a writer for ever); a link that leads nowhere is kept, to fail by its name.
std::string whyNotRead(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_status status = entry.status(error);
    if (!fs::exists(status) || fs::is_regular_file(status)) return {};
    if (fs::is_fifo(status))
        return "skipped: a FIFO found below a folder is read only when it is named";
    return "skipped: not a regular file; read only when it is named";
}

// Every file below folder, sorted, without the output folder and unfinished output files.
// Links to folders are followed, each folder once.
Outcome walkFolder(const std::string& folder, const std::string& outputDirectory,
                   std::vector<Input>& inputs) {
    std::error_code error;
    std::vector<fs::path> found;
    std::vector<Input> skipped;
    std::set<FolderIdentity> walked;
    if (FolderIdentity top; identityOf(folder, top)) walked.insert(top);
    fs::recursive_directory_iterator walk(folder, fs::directory_options::follow_directory_symlink,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            FolderIdentity identity;
            if (isOutputFolder(entry.path(), outputDirectory)) {
                walk.disable_recursion_pending();
            } else if (identityOf(entry.path(), identity) && !walked.insert(identity).second) {
                walk.disable_recursion_pending();
                skipped.push_back({entry.path().string(),
                                   {},
                                   "skipped: a link to a folder that the walk takes already",
                                   true});
            }
            continue;
        }
        if (isPendingOutputName(entry.path().filename().string())) continue;
        if (std::string why = whyNotRead(entry); !why.empty()) {
            skipped.push_back({entry.path().string(), {}, why, true});
            continue;
        }
        found.push_back(entry.path());
    }
    if (error) return Outcome::failure("cannot read the folder: " + error.message());
    std::sort(found.begin(), found.end());
    const fs::path base = placeOf(folder);
    for (const fs::path& file : found) {
        inputs.push_back({file.string(), base / file.lexically_relative(folder), {}, true});
    }
    std::sort(skipped.begin(), skipped.end(),
              [](const Input& a, const Input& b) { return a.path < b.path; });
    inputs.insert(inputs.end(), skipped.begin(), skipped.end());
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
        inputs.push_back({file, placeOf(file), {}, false});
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
    for (Input& input : inputs) {
        if (input.skipped.empty()) {
            list.paths.push_back(std::move(input.path));
        } else {
            list.skipped.push_back(fileErrorLine(input.path, input.skipped));
        }
    }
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
        item.foundByWalk = input.foundByWalk;
        if (!input.skipped.empty()) {
            item.refusal = input.skipped;
            item.skipped = true;
            plan.items.push_back(std::move(item));
            continue;
        }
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
