#include "tools/messages.h"

#include <unistd.h>

#include <system_error>

#include "calsfilter/calsfilter.h"
#include "tools/terminal_text.h"

std::string describeFilterResult(int32_t result) {
    // The library's sentence that says why (that of the failure just seen, where it is this
    // result), set into a line: lower case first letter, no full stop.
    std::string words = cals_reason(result);
    if (!words.empty() && words.back() == '.') words.pop_back();
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words + " (result " + std::to_string(result) + ")";
}

std::string describeSystemError(int error) {
    // The system's text for 0 would report success in the middle of an error line.
    if (error == 0) return "the file service refused it";
    return std::error_code(error, std::generic_category()).message();
}

std::string fileErrorLine(const std::string& file, const std::string& message) {
    // Error lines go to standard error, where names and records may not drive a terminal.
    return shownOn(STDERR_FILENO, "calstool: " + file + ": " + message);
}
