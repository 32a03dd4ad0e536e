// The calstool reference's examples (docs/calstool.md) run as typed, from a folder that holds
// the bundled samples, and the info example prints what the reference shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

// The indented lines of the reference that run calstool on the samples; a line that it shows
// as typed at a prompt ("$ ") is followed by the output it prints.
struct Example {
    std::string command;
    std::string prints;  // "" where the reference shows no output
};

std::vector<Example> readmeExamples() {
    std::istringstream reference(readWholeFile(CALS_SOURCE_DIR "/docs/calstool.md"));
    std::vector<Example> examples;
    for (std::string line; std::getline(reference, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        std::string text = line.substr(4);
        if (!examples.empty() && examples.back().command.rfind("$ ", 0) == 0 &&
            examples.back().prints.empty() && text[0] == '{') {
            examples.back().prints = text + "\n";
            continue;
        }
        bool runs = text.find("examples") != std::string::npos &&
                    text.find("calstool:") == std::string::npos &&
                    text.find('[') == std::string::npos;
        if (runs) examples.push_back({text, ""});
    }
    return examples;
}

TEST(ReferenceExamplesTest, RunAsTyped) {
    ScratchFolder folder;
    std::filesystem::copy(CALS_SOURCE_DIR "/examples", folder.file("examples"));
    std::vector<Example> examples = readmeExamples();
    ASSERT_GE(examples.size(), 5u);
    for (Example& example : examples) {
        SCOPED_TRACE(example.command);
        std::string command = example.command;
        if (command.rfind("$ ", 0) == 0) command = command.substr(2);
        if (command.rfind("scripts/calstool ", 0) == 0) command = command.substr(8);
        ToolRun run = runInBash(command, folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        if (!example.prints.empty()) {
            EXPECT_EQ(run.out, example.prints);
        }
    }
}

}  // namespace
