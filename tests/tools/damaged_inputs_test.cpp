// A damaged input is an error in every format that calstool reads, never a garbled page with
// exit status 0, and the message says at which row (or tile) the data broke.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_test_support.h"

namespace {

struct DamageCase {
    const char* extension;
    bool cut;          // cut in half, else 40 bytes zeroed inside the coded data
    const char* says;  // part of the message
};

TEST(DamagedInputsTest, DamageInsideTheDataIsAnErrorInEveryInputFormat) {
    ScratchFolder folder;
    writeCorpusCrop("bzip2-1.tif", 300, 208, 1000, 700, folder.file("page.pbm"));
    const DamageCase cases[] = {
        {".cal", false, "(result -10"},    {".ct2", false, "(result -10"},
        {".g4", false, "(result -10"},     {".tif", false, "the data breaks at row"},
        {".png", false, "damaged at row"}, {".pbm", true, "cut short at row"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string whole = std::string("whole") + c.extension;
        const std::string damaged = std::string("damaged") + c.extension;
        ASSERT_EQ(runCalstool({"convert", "page.pbm", whole}, folder.path()).exitStatus, 0);
        std::string bytes = readWholeFile(folder.file(whole));
        // The coded data lies past the header, which for CALS takes 2048 bytes.
        std::size_t header = std::string(c.extension) == ".cal" ? 2048 : 0;
        std::size_t middle = header + (bytes.size() - header) / 2;
        if (c.cut) {
            bytes.resize(middle);
        } else {
            bytes.replace(middle, 40, std::string(40, '\0'));
        }
        writeWholeFile(folder.file(damaged), bytes);
        for (const char* out : {"out.png", "out.cal"}) {
            ToolRun run = runCalstool({"convert", damaged, out}, folder.path());
            EXPECT_EQ(run.exitStatus, 1) << run.err;
            EXPECT_NE(run.err.find("calstool: " + damaged + ": "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder.file(out)));
        }
    }
}

}  // namespace
