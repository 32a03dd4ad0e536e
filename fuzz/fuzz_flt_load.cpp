// libFuzzer entry of the flt_load target; the harness says what an input means.
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::abortOnFindings(harness::runLoadInput(data, size));
    return 0;
}
