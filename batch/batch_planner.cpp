/*
 * Turns names, list lines and folder walks into plan items, one step for each call of next(). A
 * walk in progress is served first, then the queued names, then the list. Items that are to be
 * converted get an output path from their place and pass through applyRules, which claims that
 * path in outputs_. The claims last as long as the planner and are shared with planFound, so an
 * earlier input keeps its output and a later one is refused.
 */
#include "batch/batch_planner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "batch/page_files.h"
#include "io/temporaries.h"

namespace fs = std::filesystem;

namespace cals::batch {

namespace {

bool isUrl(const std::string& location) {
    return location.find("://") != std::string::npos;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // gives false and is planned like a file.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True when two locations name one file, whether or not it exists yet; URLs by their text.
bool samePlace(const std::string& a, const std::string& b) {
    if (isUrl(a) || isUrl(b)) return a == b;
    std::error_code error;
    // Recognises one existing file under two names, links included. It gives no match for a file
    // that does not exist yet, as an output often does not, so the normalised paths are compared
    // next.
    if (fs::equivalent(a, b, error) && !error) return true;
    const auto normal = [](const std::string& path) {
        std::error_code ignored;
        return fs::weakly_canonical(path, ignored).lexically_normal();
    };
    return normal(a) == normal(b);
}

// These items get no output, just the reason why the walk did not take them.
PlanItem passedItem(const std::string& path, Passing passing) {
    PlanItem item;
    item.input = path;
    item.foundByWalk = true;
    switch (passing) {
        case Passing::fifo:
            item.why = Why::notAFile;
            item.message = "skipped: a FIFO found below a folder is read only when it is named";
            break;
        case Passing::notRegular:
            item.why = Why::notAFile;
            item.message = "skipped: not a regular file; read only when it is named";
            break;
        case Passing::walkedAlready:
            item.why = Why::walkedAlready;
            item.message = "skipped: a link to a folder that the walk takes already";
            break;
    }
    return item;
}

void refuse(PlanItem& item, Why why, std::string message) {
    item.why = why;
    item.message = std::move(message);
}

}  // namespace

std::optional<std::string> nameOfListLine(std::string line) {
    // The order matters: "a.cal\r\n" loses its LF and then its CR. After std::getline only the CR
    // can be left. Spaces are kept as part of the name, and a line with nothing left holds no
    // name.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

std::string placeOf(const std::string& path) {
    fs::path normal = fs::path(path).lexically_normal();
    // "tree/" is the folder tree.
    if (!normal.empty() && !normal.has_filename()) normal = normal.parent_path();
    // "box1/../box2/a.cal" becomes "box2/a.cal" and stays as it is, while "../a.cal" and
    // "/data/a.cal" both come down to "a.cal", so that joining cannot lead out of the output
    // folder.
    const bool stays = normal.is_relative() && !normal.empty() && *normal.begin() != "..";
    if (stays) return normal.string();
    // ".." and "../.." stand for a folder whose name they do not say: its own is taken, so
    // that what is found below it stays below the output folder.
    if (normal.filename() == "..") {
        // With /data/box as the working folder, ".." resolves to /data and gives "data".
        std::error_code error;
        const fs::path real = fs::weakly_canonical(normal, error);
        if (!error && real.has_filename()) return real.filename().string();
    }
    return normal.filename().string();
}

Planner::Planner(PlanOptions options) : options_(std::move(options)) {
    // Keeps a walk from taking up the outputs of this very batch when the output folder lies
    // inside the tree. A URL is no folder that a walk could meet.
    if (options_.passedFolder.empty() && !isUrl(options_.outputFolder))
        options_.passedFolder = options_.outputFolder;
}

Planner::~Planner() = default;

void Planner::add(std::string name) {
    names_.push_back(std::move(name));
}

void Planner::addFirst(std::string name) {
    names_.push_front(std::move(name));
}

void Planner::addLine(std::string line) {
    if (std::optional<std::string> name = nameOfListLine(std::move(line))) add(std::move(*name));
}

std::string Planner::addList(const std::string& list) {
    listName_ = list;
    if (list == "-") {
        list_ = &std::cin;
        return {};
    }
    // Opened as binary so that line ends arrive unchanged; nameOfListLine drops the CR itself.
    listFile_ = std::make_unique<std::ifstream>(list, std::ios::binary);
    if (!*listFile_) {
        listFile_.reset();
        return "cannot open the list of files";
    }
    list_ = listFile_.get();
    return {};
}

// The next name to plan: the names added, then the list's lines. A list that cannot be read on
// ends with an item that says so.
bool Planner::nextName(std::string& name, std::vector<PlanItem>& step) {
    // The queue is looked at on every call, so a name added between two steps still comes before
    // the rest of the list.
    if (!names_.empty()) {
        name = std::move(names_.front());
        names_.pop_front();
        return true;
    }
    while (list_ != nullptr) {
        std::string line;
        if (std::getline(*list_, line)) {
            if (std::optional<std::string> listed = nameOfListLine(std::move(line))) {
                name = std::move(*listed);
                return true;
            }
            continue;
        }
        // Read before the stream is let go. A plain end of file does not set bad(), so this tells
        // a read error from the normal end.
        const bool failed = list_->bad();
        // Ends the loop and keeps later calls from reading the list again. For standard input
        // there is no listFile_ and the reset does nothing.
        list_ = nullptr;
        listFile_.reset();
        if (failed) {
            PlanItem item;
            item.input = listName_;
            refuse(item, Why::unreadableList, "cannot read the list of files");
            step.push_back(std::move(item));
            // False although `step` holds an item: next() then returns !step.empty(), which is
            // true, and so the failure still reaches the caller.
            return false;
        }
    }
    return false;
}

bool Planner::next(std::vector<PlanItem>& step) {
    step.clear();
    for (;;) {
        // One listing makes one step. A listing without files gives an empty step and still
        // returns true, so callers must go by the return value and not by the step's size.
        if (walk_) {
            FolderListing listing;
            if (walk_->next(listing)) {
                planListing(listing, step);
                return true;
            }
            walk_.reset();
        }
        std::string name;
        if (!nextName(name, step)) return !step.empty();
        // Comes before the folder test and the rules. The item has no output and claims nothing;
        // the caller can hand what it finds there to planFound.
        if (options_.urlsToCaller && isUrl(name)) {
            PlanItem item;
            item.input = std::move(name);
            item.why = Why::url;
            step.push_back(std::move(item));
            return true;
        }
        // "-" is kept out so that a folder of that name is not walked in place of standard input.
        // The walk started here gives its first listing when the loop comes round.
        if (options_.recursive && name != "-" && isFolder(name)) {
            walk_.emplace(name, placeOf(name), options_.passedFolder);
            continue;
        }
        step.push_back(itemOf(name, placeOf(name), false));
        applyRules(step);
        return true;
    }
}

std::vector<PlanItem> Planner::planFound(
    const std::vector<std::pair<std::string, std::string>>& found, bool foundByWalk) {
    std::vector<PlanItem> step;
    step.reserve(found.size());
    for (const auto& [input, place] : found) {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole place is
        // the name. Temporary files are left out without an item.
        const std::string name = place.substr(place.find_last_of('/') + 1);
        if (!io::isTemporaryName(name)) step.push_back(itemOf(input, place, foundByWalk));
    }
    applyRules(step);
    return step;
}

void Planner::planListing(const FolderListing& listing, std::vector<PlanItem>& step) {
    // The failure becomes an item of its own; the walk is kept, and the following call goes on
    // with it.
    if (!listing.error.empty()) {
        PlanItem item;
        item.input = listing.folder;
        item.foundByWalk = true;
        refuse(item, Why::unreadableFolder, "cannot read the folder: " + listing.error);
        step.push_back(std::move(item));
        return;
    }
    step.reserve(listing.files.size() + listing.passed.size());
    for (const std::string& name : listing.files) {
        step.push_back(itemOf(joinedPath(listing.folder, name),
                              listing.place.empty() ? name : joinedPath(listing.place, name),
                              true));
    }
    // Must run before the passed items are appended. They have an empty output, so the rules would
    // let the first claim "" and mark the next as sameOutput, losing the true reason.
    applyRules(step);
    for (const auto& [path, passing] : listing.passed) step.push_back(passedItem(path, passing));
}

PlanItem Planner::itemOf(std::string input, const std::string& place, bool foundByWalk) const {
    PlanItem item;
    item.input = std::move(input);
    item.foundByWalk = foundByWalk;
    if (!options_.outputFolder.empty()) item.output = outputOf(place);
    return item;
}

std::string Planner::outputOf(const std::string& place) const {
    if (!isUrl(options_.outputFolder)) {
        fs::path output = (fs::path(options_.outputFolder) / place).lexically_normal();
        // Only the last extension is replaced: with ".tif", "box1/0001.cal" below "out" gives
        // "out/box1/0001.tif", and "a.b.cal" gives "a.b.tif".
        output.replace_extension(options_.extension);
        return output.string();
    }
    // Below a URL, names are joined as they are: "memory://out" keeps its two slashes.
    const std::size_t slash = place.find_last_of('/');
    // "box/a.cal" splits into "box/" and "a.cal", so only the file name goes through fs::path.
    const std::string folder = slash == std::string::npos ? "" : place.substr(0, slash + 1);
    fs::path name(place.substr(folder.size()));
    name.replace_extension(options_.extension);
    return joinedPath(options_.outputFolder, folder + name.string());
}

void Planner::applyRules(std::vector<PlanItem>& step) {
    if (options_.outputFolder.empty()) return;
    // The first rule that matches decides. The claim comes last because it changes outputs_: an
    // input refused by an earlier rule must not hold an output against a later one.
    for (PlanItem& item : step) {
        if (item.input == "-") {
            refuse(item, Why::standardInput, "standard input (-) serves only convert IN OUT");
        } else if (!options_.report.empty() && samePlace(item.input, options_.report)) {
            refuse(item, Why::reportIsInput, "not converted: --report names this input");
        } else if (!options_.report.empty() && samePlace(item.output, options_.report)) {
            refuse(item, Why::reportIsOutput, "not converted: --report names its output");
        } else if (!outputs_.claim(item.output, item.input)) {
            refuse(item, Why::sameOutput,
                   "not converted: " + std::string(*outputs_.inputOf(item.output)) +
                       " is also written to " + item.output);
        }
    }
    // Waits until the whole step has made its claims, so that x-p0001.png finds x.png even when
    // x.png comes later in the same step.
    if (options_.splitPages) refusePageClashes(step);
}

// With --split-pages, an input whose output has a page file's name (x-p0001.png) would clash
// with the pages of the input written to x.png, if that one has several: the one planned later
// is not converted, or in one step the one with the page file's name.
void Planner::refusePageClashes(std::vector<PlanItem>& step) {
    for (PlanItem& item : step) {
        if (item.why != Why::none) continue;
        const std::string split = splitOutputOf(item.output);
        if (split.empty()) continue;
        if (std::optional<std::string_view> other = outputs_.inputOf(split)) {
            refuse(item, Why::pageFile,
                   "not converted: " + item.output + " may be a page of " + std::string(*other) +
                       ", written to " + split + " with --split-pages");
        } else {
            // No input writes x.png so far, so x-p0001.png is noted under that name for the steps
            // to come.
            pageFiles_.claim(split, item.output);
        }
    }
    // Meets the notes of earlier steps: if x-p0001.png was planned then, an input that now writes
    // x.png is refused. Within one step the loop above has already settled the clash.
    for (PlanItem& item : step) {
        if (item.why != Why::none) continue;
        std::optional<std::string_view> page = pageFiles_.inputOf(item.output);
        if (!page) continue;
        refuse(item, Why::pagesOverOutput,
               "not converted: with --split-pages its pages may take the name of " +
                   std::string(*page) + ", the output of an earlier input");
    }
}

}  // namespace cals::batch
