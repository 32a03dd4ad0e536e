/*
 * Builds the manual page as one string from the command rows, the option rows and the version
 * text. manPage writes the fixed headings and walks the command table three times: for the
 * synopsis, for the descriptions and for the sections made by commandSection. Apart from command
 * names, table text goes through roffText, which ends its output with a newline, so that the next
 * roff request starts a line.
 */
#include "tools/man_page.h"

#include <string>

#include "tools/option_table.h"
#include "tools/usage_text.h"

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line begins with a control
// character, and lines that were indented (tables, examples) kept as they stand.
std::string roffText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    bool verbatim = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const bool indented = !line.empty() && line[0] == ' ';
        // An empty line does not count as indented, so a blank line inside a table ends the
        // no-fill block and the next indented line opens a new one.
        if (indented != verbatim) {
            out += indented ? ".nf\n" : ".fi\n";
            verbatim = indented;
        }
        for (char c : line) {
            if (lineStart && (c == '.' || c == '\'')) out += "\\&";
            lineStart = false;
            if (c == '\\')
                out += "\\e";
            else if (c == '-')
                out += "\\-";
            else
                out += c;
        }
        out += '\n';
        lineStart = true;
        start = end + 1;
    }
    if (verbatim) out += ".fi\n";
    return out;
}

// Each part must be one non-empty, unindented line: roffText then adds just a newline, which
// pop_back removes to keep the tag on the single line that .TP takes. The row of -j gives
// \fB\-j\fR, \fB\-\-jobs\fR \fIN\fR.
std::string optionTag(const OptionRow& row) {
    std::string tag = std::string("\\fB") + roffText(row.shortName ? row.shortName : row.name);
    tag.pop_back();
    if (row.shortName) {
        std::string name = roffText(row.name);
        name.pop_back();
        tag += "\\fR, \\fB" + name;
    }
    tag += "\\fR";
    if (row.valueName) {
        std::string value = roffText(row.valueName);
        value.pop_back();
        tag += " \\fI" + value + "\\fR";
    }
    return tag;
}

// The usage lines of a command, each "calstool ...", for a no-fill block.
std::string usageRoff(const CommandRow& command) {
    std::string usage = command.usage;
    // The newline and the nine characters of "calstool " make 10, so the search resumes behind the
    // inserted word.
    for (std::size_t at = 0; (at = usage.find('\n', at)) != std::string::npos; at += 10)
        usage.insert(at + 1, "calstool ");
    return roffText("calstool " + usage);
}

std::string commandSection(const CommandRow& command) {
    std::string page = ".SS calstool " + std::string(command.name) + "\n";
    page += ".nf\n" + usageRoff(command) + ".fi\n.PP\n" + roffText(command.text);
    page += ".PP\nOptions:\n";
    for (const OptionRow* row = optionRowsBegin(); row != optionRowsEnd(); ++row) {
        if ((row->commands & command.options) == 0) continue;
        std::string help = optionHelpText(*row);
        // Line breaks set for the terminal's help column become spaces, since roff fills this
        // paragraph itself.
        for (char& c : help)
            if (c == '\n') c = ' ';
        page += ".TP\n" + optionTag(*row) + "\n" + roffText(help);
    }
    // The option table has no row for help, so its entry is written out here.
    page += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nthis help\n.PP\n" + roffText(command.after);
    return page;
}

}  // namespace

std::string manPage() {
    std::string version = versionText();
    // Drops the first word and the last character: "name 1.2\n" becomes "1.2". Without a space,
    // npos + 1 wraps to 0 and the first word stays.
    version = version.substr(version.find(' ') + 1);
    version.pop_back();
    std::string page = ".TH CALSTOOL 1 \"\" \"calstool " + version + "\" \"User Commands\"\n";
    page +=
        ".SH NAME\ncalstool \\- identify, convert, check and repair CALS raster and Group 4 tile "
        "files\n.SH SYNOPSIS\n";
    page += ".nf\n";
    for (const CommandRow* command = commandRowsBegin(); command != commandRowsEnd(); ++command)
        page += usageRoff(*command);
    page += ".fi\n";
    page +=
        ".SH DESCRIPTION\ncalstool identifies and converts bi\\-level images in CALS raster "
        "files (Type 1 and Type 2), Group 4 tile files, PBM, PNG, TIFF and PDF.\n.TP\n";
    // The heading text above already ends in .TP, so the first command adds none.
    for (const CommandRow* command = commandRowsBegin(); command != commandRowsEnd(); ++command)
        page += std::string(command == commandRowsBegin() ? "" : ".TP\n") + "\\fB" + command->name +
                "\\fR\n" + roffText(command->about);
    page += ".SH COMMANDS\n";
    for (const CommandRow* command = commandRowsBegin(); command != commandRowsEnd(); ++command)
        page += commandSection(*command);
    page += ".SH SEE ALSO\n.BR gdalinfo (1),\n.BR gdal_translate (1)\n";
    return page;
}
