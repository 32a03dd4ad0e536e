// libFuzzer entry of the facts target: gray levels to ink and the turn upright on arrays of
// any size; the harness says what an input means.
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::abortOnFindings(harness::runFactsInput(data, size));
    return 0;
}
