/*
 * Reads a file's bytes into the caller's vector, up to a bound, and turns every failure into a
 * result code with a message. Both public readers pass through guarded, which catches failed
 * allocations, into readBounded, which opens the file, sizes the buffer and leaves the reading to
 * readUpTo. They differ only in refuseLarger: whether a file beyond the bound is an error or is
 * cut there.
 */
#include "io/input_file.h"

#include <calsfilter/calsfilter.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cals::io {

namespace {

constexpr uint64_t roomBesidePixels = uint64_t{64} << 20;
constexpr std::size_t readStep = std::size_t{1} << 20;

// Owns the descriptor, so that it is closed on each early return and also when growing the vector
// throws. A copy would close the same descriptor twice.
class OpenFile {
  public:
    explicit OpenFile(const std::string& path)
        : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

// Reads until `bytes` holds `wanted` bytes or the file ends; false on a read error.
bool readUpTo(int descriptor, std::vector<uint8_t>& bytes, std::size_t wanted) {
    while (bytes.size() < wanted) {
        const std::size_t had = bytes.size();
        // Into the room reserved for a file of known size first: growing by a whole step would
        // clear a mebibyte for every small file.
        const std::size_t room = bytes.capacity() > had ? bytes.capacity() - had : readStep;
        // With 10 bytes in a file and 11 reserved, the first pass grows to 11 and reads 10; the
        // second offers the one spare byte, reads 0 and ends without reallocating.
        bytes.resize(had + std::min({readStep, wanted - had, room}));
        const ssize_t count = ::read(descriptor, bytes.data() + had, bytes.size() - had);
        if (count < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        // A count of 0 is the end of the file and a success, even short of wanted. After false the
        // caller takes its message from errno, so nothing here may overwrite it.
        if (count <= 0) {
            bytes.resize(had);
            return count == 0;
        }
        bytes.resize(had + static_cast<std::size_t>(count));
    }
    return true;
}

int readBounded(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                std::string& message, bool refuseLarger) {
    bytes.clear();
    OpenFile file(path);
    if (file.get() < 0) {
        message = std::strerror(errno);
        return CALS_E_OPEN_FAILED;
    }
    // The 1 taken off max_size keeps bound + 1 below from overflowing or exceeding what the vector
    // can hold.
    const std::size_t bound =
        static_cast<std::size_t>(std::min<uint64_t>(limit, bytes.max_size() - 1));
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        const auto size = static_cast<uint64_t>(status.st_size);
        if (refuseLarger && size > bound) {
            message = "the file holds " + std::to_string(size) + " bytes, more than an image " +
                      "within the pixel limit needs (" + std::to_string(bound) + ")";
            return CALS_E_IMAGE_TOO_LARGE;
        }
        bytes.reserve(static_cast<std::size_t>(std::min<uint64_t>(size, bound)) + 1);
    }
    // One byte past the bound tells a file that holds more from one that holds just that.
    const std::size_t wanted = refuseLarger ? bound + 1 : bound;
    if (!readUpTo(file.get(), bytes, wanted)) {
        message = std::strerror(errno);
        bytes.clear();
        return CALS_E_READ_FAILED;
    }
    // Catches pipes and devices, which give no size beforehand, and a regular file that grew after
    // fstat.
    if (refuseLarger && bytes.size() > bound) {
        bytes.clear();
        message = "the input holds more than " + std::to_string(bound) +
                  " bytes, more than an image within the pixel limit needs";
        return CALS_E_IMAGE_TOO_LARGE;
    }
    bytes.shrink_to_fit();
    return CALS_OK;
}

int guarded(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
            std::string& message, bool refuseLarger) {
    try {
        return readBounded(path, limit, bytes, message, refuseLarger);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both handlers fall through to here. The swap releases the capacity too, which clear would
    // keep.
    std::vector<uint8_t>().swap(bytes);
    message = "no memory for the file's bytes";
    return CALS_E_CODEC_NO_MEMORY;
}

}  // namespace

uint64_t inputByteLimit(uint64_t maxPixels) {
    const uint64_t pixels = maxPixels != 0 ? maxPixels : CALS_DEFAULT_MAX_PIXELS;
    // Compared by subtraction, since the sum itself could wrap. For 1000 pixels the limit is
    // 67108864 + 1000 = 67109864 bytes.
    return pixels > UINT64_MAX - roomBesidePixels ? UINT64_MAX : pixels + roomBesidePixels;
}

int readInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                  std::string& message) {
    return guarded(path, limit, bytes, message, true);
}

int readFileStart(const std::string& path, std::size_t count, std::vector<uint8_t>& bytes,
                  std::string& message) {
    return guarded(path, count, bytes, message, false);
}

}  // namespace cals::io
