// The result of one step of calstool: success, or a failure with a message in words.
#pragma once

#include <string>
#include <utility>

struct Outcome {
    bool ok = true;
    std::string message;  // what went wrong, for a failure

    static Outcome success() { return {}; }
    static Outcome failure(std::string why) { return {false, std::move(why)}; }
};
