// What the planner remembers of outputs handed out, far past its first table: every second
// input for one output is refused and names the first, and a new output is never taken for one
// seen.
#include "batch/batch_planner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cals::batch::PlanItem;
using cals::batch::Why;

// Gives the planner each line with a CRLF ending, then calls next until it returns false. A step
// may hold several items, so they are appended in order; the tests rely on item i belonging to
// line i.
std::vector<PlanItem> planLines(const std::vector<std::string>& lines, bool splitPages) {
    cals::batch::PlanOptions options;
    options.outputFolder = "out";
    options.extension = ".tif";
    options.splitPages = splitPages;
    cals::batch::Planner planner(options);
    for (const std::string& line : lines) planner.addLine(line + "\r\n");
    std::vector<PlanItem> items;
    for (std::vector<PlanItem> step; planner.next(step);)
        items.insert(items.end(), step.begin(), step.end());
    return items;
}

// The two halves differ in folder spelling and extension but meet in the output: box/7.cal and
// ./box/7.ct2 both become out/box/7.tif. The 20000 first inputs come before the first repeat, so
// the planner must still know the oldest output by then.
TEST(BatchPlanner, ASecondInputForAnOutputNamesTheFirstInAPlanOfManyFiles) {
    constexpr int files = 20000;
    std::vector<std::string> lines;
    for (int i = 0; i < files; ++i) lines.push_back("box/" + std::to_string(i) + ".cal");
    for (int i = 0; i < files; ++i) lines.push_back("./box/" + std::to_string(i) + ".ct2");
    const std::vector<PlanItem> items = planLines(lines, false);
    ASSERT_EQ(items.size(), 2u * files);
    for (int i = 0; i < files; ++i) {
        const PlanItem& first = items[static_cast<std::size_t>(i)];
        const PlanItem& second = items[static_cast<std::size_t>(files + i)];
        const std::string output = "out/box/" + std::to_string(i) + ".tif";
        ASSERT_EQ(first.output, output);
        ASSERT_EQ(first.why, Why::none) << first.message;
        ASSERT_EQ(second.why, Why::sameOutput);
        ASSERT_EQ(second.message,
                  "not converted: box/" + std::to_string(i) + ".cal is also written to " + output);
    }
}

// With pages split, x.cal also claims names such as x-p0001.tif, the output of x-p0001.g4. The
// later input is refused, and the reason depends on which came first. A three-digit page number or
// another stem is no clash.
TEST(BatchPlanner, PageFileClashesEitherWayAcrossNamedInputs) {
    struct Case {
        std::vector<std::string> lines;
        Why second;
    };
    for (const Case& c :
         {Case{{"x.cal", "x-p0001.g4"}, Why::pageFile},
          Case{{"x-p0001.g4", "x.cal"}, Why::pagesOverOutput},
          Case{{"x.cal", "x-p001.g4"}, Why::none}, Case{{"x.cal", "y-p0001.g4"}, Why::none}}) {
        SCOPED_TRACE(c.lines[0] + " " + c.lines[1]);
        const std::vector<PlanItem> items = planLines(c.lines, true);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].why, Why::none);
        EXPECT_EQ(items[1].why, c.second) << items[1].message;
        // Without splitting, the outputs are x.tif and x-p0001.tif, so the second input passes.
        EXPECT_EQ(planLines(c.lines, false)[1].why, Why::none);
    }
}

}  // namespace
