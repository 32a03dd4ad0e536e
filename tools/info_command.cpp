#include "tools/info_command.h"

#include <iostream>
#include <string>

#include "tools/image_description.h"
#include "tools/input_source.h"
#include "tools/json_text.h"
#include "tools/messages.h"
#include "tools/orientations.h"

namespace {

std::string pageJson(const PageDescription& page) {
    return "\"width\": " + std::to_string(page.width) +
           ", \"height\": " + std::to_string(page.height) +
           ", \"xResolution\": " + std::to_string(page.xResolution) +
           ", \"yResolution\": " + std::to_string(page.yResolution) +
           ", \"viewPerspective\": " + std::to_string(page.viewPerspective) +
           ", \"bitsPerPixel\": " + std::to_string(page.bitsPerPixel);
}

void printJson(const std::string& path, const ImageDescription& description, std::ostream& out) {
    out << "{\"file\": " << jsonString(path) << ", \"type\": \""
        << formatOptionName(description.type) << "\", \"format\": " << description.formatCode
        << ", \"name\": " << jsonString(description.name) << ", "
        << pageJson(description.pages.front()) << ", \"imageBytes\": " << description.imageBytes
        << ", \"pages\": " << description.pages.size();
    if (description.pages.size() > 1) {
        out << ", \"pageList\": [";
        for (std::size_t i = 0; i < description.pages.size(); ++i)
            out << (i == 0 ? "{" : ", {") << pageJson(description.pages[i]) << "}";
        out << "]";
    }
    out << "}\n";
}

std::string resolutionText(const PageDescription& page) {
    if (page.xResolution == 0 && page.yResolution == 0) return "not recorded";
    return std::to_string(page.xResolution) + " x " + std::to_string(page.yResolution) + " dpi";
}

void printText(const std::string& path, const ImageDescription& description, std::ostream& out) {
    const PageDescription& first = description.pages.front();
    out << path << '\n' << "  format           ";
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

Outcome describe(const std::string& path, ImageDescription& description) {
    InputSource source;
    Outcome opened = source.open(path, inputByteLimit(0));
    if (!opened.ok) return opened;
    return describeImageFile(source.readPath(), description);
}

}  // namespace

int runInfo(const CommandLine& line) {
    bool allDescribed = true;
    for (const std::string& path : line.files) {
        ImageDescription description;
        Outcome outcome = describe(path, description);
        if (outcome.ok) {
            if (line.json) {
                printJson(path, description, std::cout);
            } else {
                printText(path, description, std::cout);
            }
            continue;
        }
        allDescribed = false;
        if (line.json) {
            std::cout << "{\"file\": " << jsonString(path)
                      << ", \"error\": " << jsonString(outcome.message) << "}\n";
        }
        if (!line.json || line.verbosity != Verbosity::quiet)
            std::cerr << fileErrorLine(path, outcome.message) << '\n';
    }
    return allDescribed ? 0 : 1;
}
