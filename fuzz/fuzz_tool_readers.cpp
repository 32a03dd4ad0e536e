// libFuzzer entry for calstool's own readers of PNG, Netpbm and TIFF (and the filter's formats,
// which its reader tries first), reached as calstool reaches them: by a file name. Whatever
// the bytes, a read ends with an outcome, and a bitmap it gives is as large as it says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_description.h"
#include "tools/image_files.h"

namespace {

// Small limits keep each input quick.
constexpr int64_t pixelLimit = 4000000;

// The bytes as a file of their own, named through /proc, as a pipe's bytes are read.
class MemoryFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : descriptor_(memfd_create("fuzz", MFD_CLOEXEC)) {
        if (descriptor_ < 0) return;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = write(descriptor_, data + done, size - done);
            if (count <= 0) break;
            done += static_cast<std::size_t>(count);
        }
    }
    ~MemoryFile() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool ok() const { return descriptor_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

  private:
    int descriptor_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MemoryFile file(data, size);
    if (!file.ok()) return 0;
    // The first byte chooses the page of a multi-page file and the gray threshold.
    ReadSettings settings;
    settings.maxPixels = pixelLimit;
    settings.codecThreads = 1;
    settings.page = data[0] & 3;
    settings.threshold = data[0];
    HostBitmap image;
    ImageFacts facts;
    const Outcome read = readImageFile(file.path(), settings, image, facts);
    if (read.ok) {
        const int64_t pixels = static_cast<int64_t>(image.width()) * image.height();
        if (image.width() <= 0 || image.height() <= 0 || pixels > pixelLimit) __builtin_trap();
        volatile uint8_t last = image.row(image.height() - 1)[(image.width() - 1) / 8];
        (void)last;
    }
    ImageDescription description;
    describeImageFile(file.path(), description);
    return 0;
}
