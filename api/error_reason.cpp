/*
 * Keeps the last failure of each thread and answers questions about it. A new failure replaces the
 * result and sentence and raises the count, so comparing counts shows whether a call recorded one.
 */
#include "api/error_reason.h"

namespace {

struct LastFailure {
    int result = CALS_OK;
    std::string sentence;
    unsigned long count = 0;
};

LastFailure& lastFailure() {
    thread_local LastFailure failure;
    return failure;
}

}  // namespace

extern "C" {

int cals_set_error_reason(int result, const char* sentence) {
    LastFailure& failure = lastFailure();
    try {
        failure.sentence = sentence != nullptr ? sentence : "";
    } catch (...) {
        // The result is still recorded without its text; cals_reason then falls back to
        // cals_strerror.
        failure.sentence.clear();
    }
    failure.result = result;
    ++failure.count;
    return result;
}

unsigned long cals_error_reason_count(void) {
    return lastFailure().count;
}

int cals_last_error(void) {
    return lastFailure().result;
}

const char* cals_last_error_message(void) {
    // The pointer holds only until this thread records its next failure.
    return lastFailure().sentence.c_str();
}

const char* cals_reason(int result) {
    const LastFailure& failure = lastFailure();
    if (failure.result == result && !failure.sentence.empty()) return failure.sentence.c_str();
    return cals_strerror(result);
}
}
