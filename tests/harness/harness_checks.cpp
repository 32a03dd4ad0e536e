/*
 * Prints non-empty findings to stderr and aborts, which a fuzzer records as a crash.
 */
#include "tests/harness/harness_checks.h"

#include <cstdio>
#include <cstdlib>

namespace harness {

void abortOnFindings(const std::string& findings) {
    if (findings.empty()) return;
    std::fprintf(stderr, "harness finding: %s\n", findings.c_str());
    std::abort();
}

}  // namespace harness
