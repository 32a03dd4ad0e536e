// The manual page holds every command and, in each command's section, every option that the
// command takes, as the tables give them; no text line can be read as a roff request.
#include "tools/man_page.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/option_table.h"
#include "tools/usage_text.h"

namespace {

// Spells a name as the page prints it, with each hyphen escaped so that roff shows a plain minus:
// "max-pixels" becomes "max\-pixels".
std::string roffName(const char* name) {
    std::string out;
    for (const char* c = name; *c; ++c) out += *c == '-' ? std::string("\\-") : std::string(1, *c);
    return out;
}

TEST(ManPageTest, EachCommandSectionNamesItsOptions) {
    const std::string page = manPage();
    for (const CommandRow* command = commandRowsBegin(); command != commandRowsEnd(); ++command) {
        SCOPED_TRACE(command->name);
        const std::size_t start = page.find(std::string(".SS calstool ") + command->name + "\n");
        ASSERT_NE(start, std::string::npos);
        // A command's section runs to the next .SS; the last command has none after it, so its
        // section stops at the next .SH instead. Without this bound, options of later sections
        // would count as this command's.
        std::size_t end = page.find(".SS ", start + 1);
        if (end == std::string::npos) end = page.find(".SH ", start);
        const std::string section = page.substr(start, end - start);
        for (const OptionRow* row = optionRowsBegin(); row != optionRowsEnd(); ++row) {
            const bool takes = (row->commands & command->options) != 0;
            // The closing \fR is part of the search, so a name cannot match as the start of a
            // longer one. The comparison below works both ways: an option that is missing fails,
            // and so does one shown for a command that does not take it.
            const bool shown =
                section.find("\\fB" + roffName(row->name) + "\\fR") != std::string::npos;
            EXPECT_EQ(takes, shown) << row->name;
        }
    }
}

TEST(ManPageTest, TextNeverStartsARequest) {
    std::istringstream page(manPage());
    const std::string requests = " TH SH SS PP TP nf fi BR ";
    for (std::string line; std::getline(page, line);) {
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
        // The request's name lies between the control character and the first space: for ".SH
        // NAME" the space is at 3, which gives "SH". With no space the rest of the line is taken.
        const std::string request = line.substr(1, line.find(' ') - 1);
        EXPECT_NE(requests.find(" " + request + " "), std::string::npos) << line;
    }
}

}  // namespace
