/*
 * Turns a list of file names into a text file of answers, one line per name in the list's order.
 * Each name goes through a description and then a load, and the line is built from both records
 * and a digest of the loaded rows. A refused file is an answer too, not a failed check here.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "tests/support/row_digest.h"

namespace {

std::vector<std::string> readNames(const char* listName) {
    std::vector<std::string> names;
    std::FILE* list = std::fopen(listName, "rb");
    if (list == nullptr) return names;
    // Names end at white space, so none can contain a blank; 511 characters and the terminating
    // zero fill the buffer.
    char name[512];
    while (std::fscanf(list, "%511s", name) == 1) names.push_back(name);
    std::fclose(list);
    return names;
}

// One line: NAME RESULT, and when both calls succeeded the description and the load after it.
std::string answerFor(HostCalls& host, const std::string& name,
                      const test_support::RowDigest& digest) {
    // The record starts out filled with 0xA5, so a field the filter leaves unwritten prints as
    // -1515870811 rather than as a plausible 0.
    HostRecord fileInfo(fileInfoField::size);
    int32_t result = host.fltInfoOnFile(name.c_str(), fileInfo);
    if (result < 1) return name + " " + std::to_string(result);
    // The load gets its own record, so the description printed below is still the one fltInfo
    // gave.
    HostRecord loadInfo(fileInfoField::size);
    HostRecord bitmap = makeEmptyBitmap();
    result = host.fltLoad(name.c_str(), bitmap, loadInfo);
    if (result < 1) return name + " " + std::to_string(result);
    std::string line = name + " " + std::to_string(result);
    for (std::size_t field :
         {fileInfoField::format, fileInfoField::width, fileInfoField::height,
          fileInfoField::xResolution, fileInfoField::yResolution, fileInfoField::viewPerspective}) {
        line += " " + std::to_string(fileInfo.getSigned32(field));
    }
    const int32_t width = bitmap.getSigned32(bitmapField::width);
    const int32_t height = bitmap.getSigned32(bitmapField::height);
    for (int32_t value : {width, height, bitmap.getSigned32(bitmapField::viewPerspective)}) {
        line += " " + std::to_string(value);
    }
    const auto* pixels = static_cast<const uint8_t*>(bitmap.getPointer(bitmapField::pixels));
    const auto stride = static_cast<std::size_t>(bitmap.getSigned32(bitmapField::stride));
    line += " " + std::to_string(digest.ofRows(pixels, stride, width, height));
    // Only after the digest, which reads the rows this frees.
    host.releaseBitmap(bitmap);
    return line;
}

}  // namespace

void writeAnswers(HostCalls& host, Checks& checks, const char* listName, const char* answersName) {
    std::vector<std::string> names = readNames(listName);
    checks.beginCase(std::string("the files listed in ") + listName + " are answered");
    // A list that cannot be opened also comes back empty and fails here.
    checks.check(!names.empty(), "the list names files");
    std::FILE* answers = std::fopen(answersName, "wb");
    if (checks.check(answers != nullptr, std::string("writing ") + answersName)) {
        const test_support::RowDigest digest;
        for (const std::string& name : names) {
            std::fprintf(answers, "%s\n", answerFor(host, name, digest).c_str());
        }
        std::fclose(answers);
    }
    checks.endCase();
}
