// fltLoad and fltInfo through our host platform: the input is written to a file of its own,
// and the real codec service decodes it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "coding/bitmap.h"
#include "coding/codec_results.h"
#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

namespace harness {
namespace {

// Empty until writeInputFile sets it. That first use also creates the string before the exit
// handler is registered; exit work runs in reverse order, so removeInputFile still finds the path
// alive.
std::string& inputPath() {
    static std::string path;
    return path;
}

void removeInputFile() {
    std::remove(inputPath().c_str());
}

// One file per process, rewritten for every input and removed at exit.
const std::string& writeInputFile(const uint8_t* data, std::size_t size) {
    if (inputPath().empty()) {
        // An unset or empty TMPDIR falls back to /tmp. The process number in the name keeps
        // harnesses that run side by side from overwriting each other's input.
        const char* directory = std::getenv("TMPDIR");
        inputPath() = std::string(directory && *directory ? directory : "/tmp") +
                      "/calsfilter-harness-" + std::to_string(getpid()) + ".bin";
        std::atexit(removeInputFile);
    }
    // Opening with "wb" cuts the file to nothing, so a short input keeps no tail of a longer one
    // before it. For an empty input the file stays empty.
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return inputPath();
}

// The lowest free descriptor: it moves when a call leaves a file open.
int lowestFreeDescriptor() {
    // POSIX open returns the lowest free number, so equal probes before and after a call show that
    // no lower descriptor stayed taken.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) ::close(probe);
    return probe;
}

// The codec's own results are included because the real codec runs here and fltLoad may pass them
// on.
const std::set<ResultCode> loadResults = {
    resultSuccess,         resultNoMemory,    resultReadFailed,    resultBadFormat,
    resultNotSupported,    codecInvalidCode,  codecRunPastLineEnd, codecDataEndedEarly,
    codecUncompressedMode, codecBadArguments, codecNoMemory,       codecShortRead,
    codecImageTooLarge,
};

// Opens the file a second time, after a successful load, and holds what fltInfo describes against
// the bitmap.
void checkInfoAgreesWithLoad(const char* path, const Bitmap& bitmap, Findings& findings) {
    int32_t handle = fileOpen(path, fileFlagsForLoad, fileModeRead);
    findings.require(handle >= 0, "the input file does not open");
    if (handle < 0) return;
    FileInfo info{};
    InfoRequest request{};
    request.file = handle;
    request.info = &info;
    ResultCode result = fltInfo(&request);
    // Closed before the result is judged, so the early return below leaves no handle open.
    fileClose(handle);
    findings.require(result == resultSuccess, "a file that loads is not identified");
    if (result != resultSuccess) return;
    findings.require(info.width == bitmap.width && info.height == bitmap.height,
                     "fltInfo and fltLoad disagree on the size");
    findings.require(info.xResolution == bitmap.resolution,
                     "fltInfo and fltLoad disagree on the resolution");
}

}  // namespace

// Loads the input from disk with fltLoad. Success must give pixels and a size within the limit
// that fltInfo confirms; failure must leave the bitmap without pixels.
std::string runLoadInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    const std::string& path = writeInputFile(data, size);
    // Taken after the input file is written and closed, so a difference can only come from the
    // load.
    int freeBefore = lowestFreeDescriptor();
    FileInfo info{};
    Bitmap bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.loadParam1 = harnessPixelLimit;
    request.loadParam2 = harnessThreads;
    request.info = &info;
    ResultCode result = fltLoad(&request);
    findings.require(loadResults.count(result) == 1, "unexpected result " + std::to_string(result));
    findings.require(lowestFreeDescriptor() == freeBefore, "fltLoad left a file open");
    if (result == resultSuccess) {
        findings.require(bitmap.pixels != nullptr, "success without pixels");
        findings.require(bitmap.width > 0 && bitmap.height > 0, "success without a size");
        // The product is formed in 64 bits, as two large sides would overflow 32.
        findings.require(static_cast<int64_t>(bitmap.width) * bitmap.height <= harnessPixelLimit,
                         "a bitmap above the pixel limit");
        checkInfoAgreesWithLoad(path.c_str(), bitmap, findings);
    } else {
        findings.require(bitmap.pixels == nullptr, "a failed load left pixels behind");
    }
    bitmapRelease(&bitmap);
    return findings.text();
}

}  // namespace harness
