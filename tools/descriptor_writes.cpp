/*
 * Repeats write() until every byte is taken or an error ends it.
 */
#include "tools/descriptor_writes.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int file, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t wrote = write(file, next, count);
        if (wrote < 0 && errno == EINTR) continue;
        // A return of zero sets no errno, yet callers read it.
        if (wrote == 0) errno = EIO;
        if (wrote <= 0) return false;
        next += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}
