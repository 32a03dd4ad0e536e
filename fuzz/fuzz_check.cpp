// libFuzzer entry of the check target; the harness says what an input means.
#include "testing/harness/harness_checks.h"
#include "testing/harness/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::abortOnFindings(harness::runCheckInput(data, size));
    return 0;
}
