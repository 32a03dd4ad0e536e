/*
 * Turns an input name into a path that readers can open, which readPath then returns. Named inputs
 * that can seek keep their own name; walked files are held open through a descriptor, and other
 * inputs are copied into a memory file. In the last two cases the path points into /proc/self/fd
 * and works only while the InputSource lives, since its destructor closes the descriptors.
 */
#include "tools/input_source.h"

#include <calsfilter/calsfilter.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tools/descriptor_writes.h"
#include "tools/messages.h"

namespace {

bool canSeek(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return true;  // the reader reports why it cannot open
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISBLK(status.st_mode);
}

}  // namespace

uint64_t inputByteLimit(int64_t maxPixels) {
    // Four bytes a pixel holds uncompressed RGBA; the rest is room for headers and tables.
    uint64_t pixels = maxPixels > 0 ? static_cast<uint64_t>(maxPixels) : CALS_DEFAULT_MAX_PIXELS;
    // The added part is 1 MiB: a limit of 1000 pixels allows 4000 + 1048576 = 1052576 bytes.
    return pixels * 4 + (1u << 20);
}

InputSource::~InputSource() {
    if (memoryFile_ >= 0) close(memoryFile_);
    if (heldFile_ >= 0) close(heldFile_);
}

Outcome InputSource::holdRegularFile(const std::string& name) {
    heldFile_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (heldFile_ < 0)
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    struct stat status {};
    // The check is made on the open descriptor, not on the name, so it holds for the very file
    // that is read later even if the name is replaced meanwhile. On failure the destructor closes
    // the descriptor.
    if (fstat(heldFile_, &status) != 0)
        return Outcome::failure("cannot read the file: " + describeSystemError(errno));
    if (!S_ISREG(status.st_mode))
        return Outcome::failure("skipped: not a regular file; read only when it is named");
    readPath_ = "/proc/self/fd/" + std::to_string(heldFile_);
    return Outcome::success();
}

Outcome InputSource::open(const std::string& name, uint64_t byteLimit, Found found) {
    if (found == Found::byWalk && name != "-") return holdRegularFile(name);
    if (name != "-" && canSeek(name)) {
        readPath_ = name;
        return Outcome::success();
    }
    if (name == "-") return readIntoMemory(STDIN_FILENO, byteLimit);
    int from = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    Outcome outcome = readIntoMemory(from, byteLimit);
    close(from);
    return outcome;
}

Outcome InputSource::readIntoMemory(int from, uint64_t byteLimit) {
    memoryFile_ = memfd_create("calstool-input", MFD_CLOEXEC);
    if (memoryFile_ < 0)
        return Outcome::failure("cannot hold the input: " + describeSystemError(errno));
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t total = 0;
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        // A signal may interrupt a read before any data arrives; that is no failure, and the read
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return Outcome::failure("cannot read the input: " + describeSystemError(errno));
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        // Tested before the write, so the memory file never grows beyond byteLimit; an input of
        // exactly byteLimit bytes is accepted.
        if (total > byteLimit) {
            return Outcome::failure("the input holds more than " + std::to_string(byteLimit) +
                                    " bytes, more than an image within the pixel limit takes");
        }
        if (!writeAll(memoryFile_, buffer.data(), static_cast<std::size_t>(got)))
            return Outcome::failure("cannot hold the input: " + describeSystemError(errno));
    }
    // Opening this path gives a reader its own file position, starting at 0, so the memory file
    // needs no rewinding after the writes.
    readPath_ = "/proc/self/fd/" + std::to_string(memoryFile_);
    return Outcome::success();
}
