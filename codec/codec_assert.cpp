/*
 * Ends the process once a G4_ASSERT condition fails.
 */
#include "codec/codec_assert.h"

#include <cstdio>
#include <cstdlib>

namespace g4 {

void invariantBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: Group 4 codec invariant broken: %s\n", file, line, condition);
    // Runs no destructors or atexit handlers.
    std::abort();
}

}  // namespace g4
