/*
 * Feeds the files of the command line to a planner and gathers the items it gives back, through
 * one routine shared by two callers. listInputs splits the items into paths to read and error
 * lines for the rest, while planBatch keeps them whole for a planner that also knows the output
 * folder, extension and report. Either way an unreadable list ends the planning and comes back as
 * a failed outcome, to be looked at before the items.
 */
#include "tools/batch_plan.h"

#include <utility>

#include "batch/output_extensions.h"
#include "tools/image_formats.h"
#include "tools/messages.h"

using cals::batch::PlanItem;
using cals::batch::Planner;
using cals::batch::Why;

namespace {

// Every item of the FILE arguments and the lines of --files-from, in order.
Outcome planEverything(Planner& planner, const CommandLine& line, std::vector<PlanItem>& items) {
    for (const std::string& file : line.files) planner.add(file);
    if (!line.filesFrom.empty()) {
        if (std::string why = planner.addList(line.filesFrom); !why.empty())
            return Outcome::failure(fileErrorLine(line.filesFrom, why));
    }
    for (std::vector<PlanItem> step; planner.next(step);) {
        for (PlanItem& item : step) {
            // Other reasons stay with their items for the callers to handle; items gathered before
            // this failure remain in the vector.
            if (item.why == Why::unreadableList)
                return Outcome::failure(fileErrorLine(item.input, item.message));
            items.push_back(std::move(item));
        }
    }
    return Outcome::success();
}

}  // namespace

InputList listInputs(const CommandLine& line) {
    cals::batch::PlanOptions options;
    options.recursive = line.recursive;
    Planner planner(options);
    std::vector<PlanItem> items;
    InputList list;
    list.outcome = planEverything(planner, line, items);
    if (!list.outcome.ok) return list;
    for (PlanItem& item : items) {
        if (item.why == Why::none) {
            list.paths.push_back(std::move(item.input));
            continue;
        }
        list.incomplete = list.incomplete || item.why == Why::unreadableFolder;
        list.skipped.push_back(fileErrorLine(item.input, item.message));
    }
    return list;
}

BatchPlan planBatch(const CommandLine& line) {
    cals::batch::PlanOptions options;
    options.outputFolder = line.outputDirectory;
    // `to` is read unchecked: checkBatch has already refused a batch without --to.
    options.extension = cals::batch::outputExtension(formatOptionName(*line.convert.to));
    options.recursive = line.recursive;
    options.splitPages = line.convert.splitPages;
    options.report = line.reportPath;
    Planner planner(options);
    BatchPlan plan;
    plan.outcome = planEverything(planner, line, plan.items);
    return plan;
}
