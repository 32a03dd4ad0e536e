#include "tools/messages.h"

#include <system_error>

#include "platform/result_messages.h"

std::string describeFilterResult(int32_t result) {
    return std::string(describeResult(result)) + " (result " + std::to_string(result) + ")";
}

std::string describeSystemError(int error) {
    if (error == 0) return "the file service refused it";
    return std::error_code(error, std::generic_category()).message();
}

std::string fileErrorLine(const std::string& file, const std::string& message) {
    return "calstool: " + file + ": " + message;
}
