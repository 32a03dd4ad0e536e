#include "tools/info_command.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "host/result_codes.h"
#include "tools/filter_calls.h"
#include "tools/messages.h"
#include "tools/orientations.h"

namespace {

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

std::string formatName(const FileInfo& info) {
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

// Why a file was not recognised, in words.
std::string failureOf(const std::string& path, const FilterIdentity& identity) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "is a directory";
    if (identity.openFailed) {
        return "cannot open the file: " + describeSystemError(identity.systemError);
    }
    if (std::filesystem::file_size(path, error) == 0 && !error) return "the file is empty";
    if (identity.result == resultBadFormat) {
        return "not a CALS or Group 4 tile file: " + describeFilterResult(identity.result);
    }
    return "not recognised: " + describeFilterResult(identity.result);
}

void printJson(const std::string& path, const FilterIdentity& identity, std::ostream& out) {
    const FileInfo& info = identity.info;
    out << "{\"file\": " << jsonString(path) << ", \"format\": " << info.format
        << ", \"name\": " << jsonString(formatName(info)) << ", \"width\": " << info.width
        << ", \"height\": " << info.height << ", \"xResolution\": " << info.xResolution
        << ", \"yResolution\": " << info.yResolution
        << ", \"viewPerspective\": " << info.viewPerspective
        << ", \"bitsPerPixel\": " << info.bitsPerPixel << ", \"imageBytes\": " << info.imageBytes
        << "}\n";
}

void printText(const std::string& path, const FileInfo& info, std::ostream& out) {
    out << path << '\n'
        << "  format           " << info.format << " (" << formatName(info) << ")\n"
        << "  width            " << info.width << " pixels\n"
        << "  height           " << info.height << " pixels\n"
        << "  resolution       " << info.xResolution << " x " << info.yResolution << " dpi\n"
        << "  viewPerspective  " << info.viewPerspective << ": rorient "
        << rorientText(info.viewPerspective) << ", " << orientationWords(info.viewPerspective)
        << '\n'
        << "  bitsPerPixel     " << info.bitsPerPixel << '\n'
        << "  imageBytes       " << info.imageBytes << '\n';
}

}  // namespace

int runInfo(const CommandLine& line) {
    bool allRecognised = true;
    for (const std::string& path : line.files) {
        std::error_code error;
        FilterIdentity identity;
        if (std::filesystem::is_directory(path, error)) {
            identity.result = resultReadFailed;
        } else {
            identity = identifyWithFilter(path);
        }
        if (identity.result == resultSuccess) {
            if (line.json) {
                printJson(path, identity, std::cout);
            } else {
                printText(path, identity.info, std::cout);
            }
            continue;
        }
        allRecognised = false;
        std::string why = failureOf(path, identity);
        if (line.json) {
            std::cout << "{\"file\": " << jsonString(path) << ", \"error\": " << jsonString(why)
                      << "}\n";
        }
        std::cerr << fileErrorLine(path, why) << '\n';
    }
    return allRecognised ? 0 : 1;
}
