/*
 * Tracks one case at a time: beginCase clears the failure flag, a failed check sets it, and
 * endCase counts and prints the verdict.
 */
#include "checks.h"

#include <cstdio>

void Checks::beginCase(const std::string& name) {
    case_ = name;
    caseFailed_ = false;
}

void Checks::endCase() {
    ++cases_;
    if (caseFailed_) ++failedCases_;
    std::printf("%s %s\n", caseFailed_ ? "FAILED" : "ok    ", case_.c_str());
    // Flushed so that the verdict is not lost in the buffer if a later case crashes the process.
    std::fflush(stdout);
}

bool Checks::check(bool ok, const std::string& what) {
    if (!ok) {
        caseFailed_ = true;
        std::printf("  %s: %s\n", case_.c_str(), what.c_str());
    }
    return ok;
}

bool Checks::equal(int64_t actual, int64_t expected, const std::string& what) {
    return check(actual == expected,
                 what + ": " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

bool Checks::equalText(const std::string& actual, const std::string& expected,
                       const std::string& what) {
    return check(actual == expected, what + ": \"" + actual + "\", expected \"" + expected + "\"");
}
