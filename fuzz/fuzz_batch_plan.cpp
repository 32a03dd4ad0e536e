// libFuzzer entry of the batch planner: a list of files of any bytes, planned without walks or a
// report (nothing on disk is read), into an output folder on disk or below a URL, with or without
// --split-pages. Each name is one step of one item; one planned to be converted has an output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch_planner.h"
#include "batch/page_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    cals::batch::PlanOptions options;
    options.outputFolder = (data[0] & 1) != 0 ? "memory://out" : "out/";
    options.extension = ".tif";
    options.splitPages = (data[0] & 2) != 0;
    cals::batch::Planner planner(options);
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        line.push_back(static_cast<char>(data[i]));
        if (data[i] != '\n') continue;
        planner.addLine(line);
        line.clear();
    }
    planner.addLine(line);
    std::vector<cals::batch::PlanItem> step;
    while (planner.next(step)) {
        if (step.size() != 1) std::abort();
        const cals::batch::PlanItem& item = step.front();
        if (item.why == cals::batch::Why::none && item.output.empty()) std::abort();
        (void)cals::batch::splitOutputOf(item.output);
        (void)cals::batch::pageFileName(item.output, 2, 12000);
    }
    return 0;
}
