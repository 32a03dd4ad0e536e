/*
 * Keeps one warning sentence per thread, which the library's readings set or clear and callers
 * fetch through the C functions.
 */
#include "api/lenient_warning.h"

#include "calsfilter/calsfilter.h"

namespace cals {

namespace {

struct LenientWarning {
    bool set = false;
    std::string sentence;
};

thread_local LenientWarning lastWarning;

}  // namespace

void clearLenientWarning() {
    lastWarning.set = false;
    lastWarning.sentence.clear();
}

void warnLeniently(const std::string& sentence) {
    lastWarning.sentence = sentence;
    lastWarning.set = true;
}

}  // namespace cals

extern "C" void cals_set_warning_message(const char* sentence) {
    if (sentence == nullptr) {
        cals::clearLenientWarning();
    } else {
        cals::warnLeniently(sentence);
    }
}

// The pointer belongs to this thread's string; setting or clearing the warning invalidates it.
extern "C" const char* cals_last_warning_message(void) {
    return cals::lastWarning.set ? cals::lastWarning.sentence.c_str() : nullptr;
}
