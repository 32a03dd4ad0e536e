// libFuzzer entry of the g4_decode target: a differential fuzzer, every fast build of the
// decoder against the reference decoder on arbitrary bytes, widths and heights (same rows, same
// result, same progress). The harness says what an input means.
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::abortOnFindings(harness::runDecodeInput(data, size));
    return 0;
}
