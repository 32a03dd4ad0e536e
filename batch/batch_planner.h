// The inputs of a batch and the output of each, for every door that converts many files (calstool
// convert -o DIR, the Python batch): the FILE arguments, then the lines of a list of files, each
// folder walked with -r (batch/folder_walk.h). A plan goes a step at a time, one named input or
// one folder of a walk, and holds of what it handed out only the outputs' digests and inputs'
// names, so that a tree of millions of files is never listed whole.
//
// An input given by a relative path keeps its folders under the output folder (box1/0001.cal and
// box2/0001.cal do not collide); any other input keeps its name only, and a file found below a
// folder its folders from that folder on. Refused: the standard input (-), the --report file and
// an input whose output it is, a second input for one output, and with --split-pages an input
// whose output may be a page file of another (x-p0001.png beside x.png), or whose page files may
// take an earlier input's output.
#pragma once

#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/folder_walk.h"
#include "batch/output_claims.h"

namespace cals::batch {

struct PlanOptions {
    std::string outputFolder;  // where the outputs are named; "" plans the inputs only
    std::string extension;     // every output's, with its dot (".tif")
    // The folder that walks pass over; the output folder when "" (unless that is a URL).
    std::string passedFolder;
    bool recursive = false;
    bool splitPages = false;
    std::string report;  // the report file, which no input or output may be; "" for none
    // Names that hold "://" come back as Why::url items, for a caller that reads URLs itself.
    bool urlsToCaller = false;
};

// What becomes of an input.
enum class Why {
    none,              // converted
    standardInput,     // "-" serves a single conversion only
    reportIsInput,     // the report file is this input
    reportIsOutput,    // the report file is this input's output
    sameOutput,        // an earlier input is written to this output
    pageFile,          // with --split-pages, this output may be a page file of another input
    pagesOverOutput,   // with --split-pages, this input's page files may take an earlier output
    notAFile,          // skipped: a walk found a FIFO, a socket, a device
    walkedAlready,     // skipped: a walk found a link to a folder that it takes already
    unreadableFolder,  // a folder that cannot be listed (a failure; the walk goes on)
    unreadableList,    // the list of files cannot be read on (the plan of the list ends)
    url,               // a URL, which the caller plans (PlanOptions::urlsToCaller)
};

struct PlanItem {
    std::string input;
    std::string output;  // "" for an item without one
    Why why = Why::none;
    std::string message;  // what why says, for the input's record
    bool foundByWalk = false;

    bool skipped() const { return why == Why::notAFile || why == Why::walkedAlready; }
};

class Planner {
  public:
    explicit Planner(PlanOptions options);
    ~Planner();
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // A FILE argument, or a name of a list, planned after those added before.
    void add(std::string name);
    // A name planned next, before those added before.
    void addFirst(std::string name);
    // A line of a list of files: its name, if it holds one.
    void addLine(std::string line);
    // The lines of the list of files `list` ("-": standard input), read as the plan needs them,
    // after the names added before; "" or why the list cannot be opened.
    std::string addList(const std::string& list);

    // The items of the next step; false when nothing is left to plan.
    bool next(std::vector<PlanItem>& step);

    // The items of inputs that the caller found itself (below a URL): each input's location
    // and its place below the output folder ("box/a.cal"), planned as a step of their own.
    std::vector<PlanItem> planFound(const std::vector<std::pair<std::string, std::string>>& found,
                                    bool foundByWalk);

  private:
    bool nextName(std::string& name, std::vector<PlanItem>& step);
    void planListing(const FolderListing& listing, std::vector<PlanItem>& step);
    PlanItem itemOf(std::string input, const std::string& place, bool foundByWalk) const;
    std::string outputOf(const std::string& place) const;
    void applyRules(std::vector<PlanItem>& step);
    void refusePageClashes(std::vector<PlanItem>& step);

    PlanOptions options_;
    std::deque<std::string> names_;  // the names still to plan
    std::unique_ptr<std::ifstream> listFile_;
    std::istream* list_ = nullptr;
    std::string listName_;
    std::optional<FolderWalk> walk_;
    OutputClaims outputs_;
    OutputClaims pageFiles_;  // for each output that may be a page file: the output it is of
};

// The name that a line of a list of files holds (one trailing CR or LF dropped), if any.
std::optional<std::string> nameOfListLine(std::string line);

// The place below the output folder of an input given as `path`: its own relative path where it
// stays below the working folder, else its name.
std::string placeOf(const std::string& path);

}  // namespace cals::batch
