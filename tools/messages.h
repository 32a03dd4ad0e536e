// Words for the results of the filter and the codec service, and for operating system errors.
#pragma once

#include <cstdint>
#include <string>

// "the file ends early (result -7)": the library's sentence (the reason of the failure just
// seen on this thread, where it has this result) and the code itself.
std::string describeFilterResult(int32_t result);

// The operating system's words for errno, e.g. "No such file or directory".
std::string describeSystemError(int error);

// "calstool: FILE: MESSAGE", the form of every error line.
std::string fileErrorLine(const std::string& file, const std::string& message);
