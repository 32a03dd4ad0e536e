/*
 * Describes each named file on standard output, as text or as one JSON object per line, and turns
 * the results into an exit status. runInfo drives the work: describe opens the input and fills an
 * ImageDescription and a CodedDescription, then the print functions render the two without
 * touching the file again. The coding part is optional and is left out when its read flag is
 * false. Notes and errors go to standard error, which keeps the JSON output parseable.
 */
#include "tools/info_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "io/input_file.h"
#include "tools/coded_description.h"
#include "tools/image_description.h"
#include "tools/input_source.h"
#include "tools/json_text.h"
#include "tools/messages.h"
#include "tools/orientations.h"
#include "tools/terminal_text.h"

namespace {

// Returns bare members without braces, so that printJson can use them both inside the file's own
// object and for each entry of pageList.
std::string pageJson(const PageDescription& page) {
    return "\"width\": " + std::to_string(page.width) +
           ", \"height\": " + std::to_string(page.height) +
           ", \"xResolution\": " + std::to_string(page.xResolution) +
           ", \"yResolution\": " + std::to_string(page.yResolution) +
           ", \"viewPerspective\": " + std::to_string(page.viewPerspective) +
           ", \"bitsPerPixel\": " + std::to_string(page.bitsPerPixel);
}

const char* codingName(int coding) {
    return coding == 1 ? "stream" : coding == 2 ? "tiles" : "pixels";
}

void printCodingJson(const CodedDescription& coded, std::ostream& out) {
    // The output starts with a comma, so this has to follow another member and come before the
    // closing brace that printJson writes.
    if (!coded.read) return;
    // Only the first page's coding is given here. An empty list counts as 0, which codingName
    // calls "pixels".
    out << ", \"coding\": \"" << codingName(coded.coding.empty() ? 0 : coded.coding.front())
        << "\", \"records\": {";
    for (std::size_t i = 0; i < coded.records.size(); ++i) {
        out << (i == 0 ? "" : ", ") << jsonString(coded.records[i].first) << ": "
            << jsonString(coded.records[i].second);
    }
    out << "}";
}

void printCodingText(const CodedDescription& coded, std::ostream& out) {
    if (!coded.read) return;
    out << "  Group 4 code     " << codingWords(coded.coding.empty() ? 0 : coded.coding.front())
        << '\n';
    for (std::size_t i = 1; i < coded.coding.size(); ++i) {
        // Pages are listed only where they differ from the first: codings 1, 1, 2 give the general
        // line for 1 and one extra line, for page 3.
        if (coded.coding[i] != coded.coding.front())
            out << "    page " << i + 1 << ": " << codingWords(coded.coding[i]) << '\n';
    }
    if (coded.records.empty()) return;
    out << "  records\n";
    // shownOn is handed the descriptor of standard output, which matches out because runInfo
    // passes std::cout.
    for (const auto& [keyword, value] : coded.records)
        out << "    " << shownOn(STDOUT_FILENO, keyword) << ": " << shownOn(STDOUT_FILENO, value)
            << '\n';
}

void printJson(const std::string& path, const ImageDescription& description,
               const CodedDescription& coded, std::ostream& out) {
    // The top-level members describe the first page, so description.pages must not be empty;
    // front() on an empty list is undefined.
    out << "{\"file\": " << jsonString(path) << ", \"type\": \""
        << formatOptionName(description.type) << "\", \"format\": " << description.formatCode
        << ", \"name\": " << jsonString(description.name) << ", "
        << pageJson(description.pages.front()) << ", \"imageBytes\": " << description.imageBytes
        << ", \"pages\": " << description.pages.size();
    // pageList appears only for files of several pages, and it repeats page 1 so that its entries
    // line up with the page numbers.
    if (description.pages.size() > 1) {
        out << ", \"pageList\": [";
        for (std::size_t i = 0; i < description.pages.size(); ++i)
            out << (i == 0 ? "{" : ", {") << pageJson(description.pages[i]) << "}";
        out << "]";
    }
    printCodingJson(coded, out);
    out << "}\n";
}

std::string resolutionText(const PageDescription& page) {
    // Both values must be 0 for this wording; a page with 300 and 0 is printed as "300 x 0 dpi".
    if (page.xResolution == 0 && page.yResolution == 0) return "not recorded";
    return std::to_string(page.xResolution) + " x " + std::to_string(page.yResolution) + " dpi";
}

void printText(const std::string& path, const ImageDescription& description, std::ostream& out) {
    const PageDescription& first = description.pages.front();
    out << shownOn(STDOUT_FILENO, path) << '\n' << "  format           ";
    // A format code of 0 says nothing to a reader, so the option name takes its place in front of
    // the description's name.
    if (description.formatCode != 0)
        out << description.formatCode << " (" << description.name << ")\n";
    else
        out << formatOptionName(description.type) << " (" << description.name << ")\n";
    out << "  width            " << first.width << " pixels\n"
        << "  height           " << first.height << " pixels\n"
        << "  resolution       " << resolutionText(first) << '\n'
        << "  viewPerspective  " << first.viewPerspective << ": rorient "
        << rorientText(first.viewPerspective) << ", " << orientationWords(first.viewPerspective)
        << '\n'
        << "  bitsPerPixel     " << first.bitsPerPixel << '\n'
        << "  imageBytes       " << description.imageBytes << '\n'
        << "  pages            " << description.pages.size() << '\n';
    if (description.pages.size() < 2) return;
    for (std::size_t i = 0; i < description.pages.size(); ++i) {
        const PageDescription& page = description.pages[i];
        out << "    page " << i + 1 << ": " << page.width << " x " << page.height << " pixels, "
            << resolutionText(page) << ", viewPerspective " << page.viewPerspective << ", "
            << page.bitsPerPixel << " bits per pixel\n";
    }
}

Outcome describe(const std::string& path, int64_t maxPixels, ImageDescription& description,
                 CodedDescription& coded) {
    // The source owns the descriptor behind readPath when the input is held in memory, and its
    // destructor closes it. Both descriptions are therefore read before this function returns.
    InputSource source;
    // A pipe is held in memory, within the bytes that an input of a page within the pixel
    // limit needs.
    Outcome opened = source.open(
        path, cals::io::inputByteLimit(static_cast<uint64_t>(std::max<int64_t>(maxPixels, 0))));
    if (!opened.ok) return opened;
    Outcome outcome = describeImageFile(source.readPath(), description);
    // The coding is looked up only after the image was described; on a failure coded keeps its
    // initial state.
    if (outcome.ok) coded = describeCoding(source.readPath());
    return outcome;
}

}  // namespace

int runInfo(const CommandLine& line) {
    // A file that fails does not stop the loop: the remaining files are still described, and the
    // failure shows in the exit status of 1.
    bool allDescribed = true;
    for (const std::string& path : line.files) {
        ImageDescription description;
        CodedDescription coded;
        Outcome outcome = describe(path, line.convert.maxPixels, description, coded);
        if (outcome.ok) {
            if (!description.readWarning.empty() && line.verbosity != Verbosity::quiet)
                std::cerr << fileErrorLine(path, "note: " + description.readWarning) << '\n';
            if (line.json) {
                printJson(path, description, coded, std::cout);
            } else {
                printText(path, description, std::cout);
                printCodingText(coded, std::cout);
            }
            continue;
        }
        allDescribed = false;
        // In JSON mode a failed file still gets an object, with "error" in place of the
        // description, so the output has one line per file.
        if (line.json) {
            std::cout << "{\"file\": " << jsonString(path)
                      << ", \"error\": " << jsonString(outcome.message) << "}\n";
        }
        // Quiet drops this line only in JSON mode, where the object above already carries the
        // message. In text mode it is the sole report of the failure, so it is printed regardless.
        if (!line.json || line.verbosity != Verbosity::quiet)
            std::cerr << fileErrorLine(path, outcome.message) << '\n';
    }
    return allDescribed ? 0 : 1;
}
