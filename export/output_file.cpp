/*
 * Data goes through the temporary in a fixed order of write, fsync, close and rename, so a failure
 * at one of these steps removes the temporary and leaves whatever stood at the path as it was.
 */
#include "export/output_file.h"

#include <calsfilter/calsfilter.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cals::exports {

namespace {

bool writeAll(int descriptor, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so each round goes on from where the last one
        // stopped.
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                   std::string& message) {
    // The temporary shares the path's directory because rename cannot move a file from one file
    // system to another.
    std::string temporary = path + ".partXXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        message = std::strerror(errno);
        return CALS_E_CREATE_FAILED;
    }
    // mkstemp makes the file private; an output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    bool written = writeAll(descriptor, bytes.data(), bytes.size()) && ::fsync(descriptor) == 0;
    const int writeError = errno;
    written = ::close(descriptor) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        message = std::strerror(written ? errno : writeError);
        ::unlink(temporary.c_str());
        // `written` still true means that only the rename failed.
        return written ? CALS_E_CREATE_FAILED : CALS_E_WRITE_FAILED;
    }
    return CALS_OK;
}

}  // namespace cals::exports
