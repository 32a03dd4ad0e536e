// The result of one step of calstool: success, or a failure with a message in words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct Outcome {
    bool ok = true;
    std::string message;  // what went wrong, for a failure
    int32_t result = 0;   // the library's result code of a failure, where it gave one

    static Outcome success() { return {}; }
    static Outcome failure(std::string why, int32_t result = 0) {
        return {false, std::move(why), result};
    }
};
