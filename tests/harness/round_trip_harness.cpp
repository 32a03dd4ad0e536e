// A bitmap made of the input, saved in one of the three formats and loaded back through our
// host platform, must come back with the same pixels and orientation.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "coding/bitmap.h"
#include "filter/entry_points.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

namespace harness {
namespace {

// Two bytes each for width and height, then one for the format and one for the orientation; the
// rest becomes pixels.
constexpr std::size_t roundTripPrefix = 6;
constexpr int32_t formats[] = {formatCalsType1, formatCalsTiled, formatG4TileFile};
// The value 6 is left out. The list has eight entries to match the modulo 8 that picks one, so
// both must change together.
constexpr int32_t viewPerspectives[] = {0, 1, 2, 3, 4, 5, 7, 8};

std::string& roundTripPath() {
    static std::string path;
    return path;
}

void removeRoundTripFile() {
    std::remove(roundTripPath().c_str());
}

// Gives the save and the load the same path, made once per process. The string exists before the
// handler is registered, so it outlives removeRoundTripFile at exit.
const char* roundTripFile() {
    if (roundTripPath().empty()) {
        const char* directory = std::getenv("TMPDIR");
        roundTripPath() = std::string(directory && *directory ? directory : "/tmp") +
                          "/calsfilter-round-trip-" + std::to_string(getpid()) + ".bin";
        std::atexit(removeRoundTripFile);
    }
    return roundTripPath().c_str();
}

// The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. There is no bounds check, so
// x and y must lie within the bitmap.
bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    return bitmap.pixels[static_cast<std::size_t>(y) * bitmap.stride + x / 8] & (0x80 >> (x % 8));
}

// Rows of the image repeat the input's bytes, shifted a little from row to row.
void fillPixels(Bitmap& bitmap, const uint8_t* bytes, std::size_t count) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
        // Row y starts at byte 7y modulo count: with 10 bytes, row 1 starts at byte 7 and row 2 at
        // byte 4. An input without pixel bytes gives zeros, which also avoids a modulo by 0. The
        // whole stride is filled, so bits beyond the width may be set and must not come back as
        // pixels.
        for (int32_t i = 0; i < bitmap.stride; ++i)
            row[i] = count ? bytes[(static_cast<std::size_t>(y) * 7 + i) % count] : 0;
    }
}

}  // namespace

// Builds a bitmap, saves it with fltSave, loads it with fltLoad and compares size, orientation and
// pixels.
std::string runRoundTripInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    if (size < roundTripPrefix) return findings.text();
    Bitmap original{};
    int32_t width = 1 + (data[0] | data[1] << 8) % roundTripLargestSide;
    int32_t height = 1 + (data[2] | data[3] << 8) % roundTripLargestSide;
    if (bitmapAllocate(&original, width, height) != 1) return "no bitmap for the input";
    fillPixels(original, data + roundTripPrefix, size - roundTripPrefix);
    int32_t format = formats[data[4] % 3];
    original.viewPerspective = viewPerspectives[data[5] % 8];
    original.resolution = 300;
    SaveRequest save{};
    save.fileName = roundTripFile();
    save.bitmap = &original;
    save.bitsPerPixel = 1;
    save.format = format;
    save.saveParam1 = harnessThreads;
    ResultCode saved = fltSave(&save);
    findings.require(saved == resultSuccess, "the save failed: " + std::to_string(saved));
    // The bitmap belongs to the caller, so its orientation must be the same after the save, even a
    // failed one.
    findings.require(original.viewPerspective == viewPerspectives[data[5] % 8],
                     "the save changed the bitmap's orientation");

    Bitmap loaded{};
    FileInfo info{};
    LoadRequest load{};
    load.fileName = save.fileName;
    load.bitmap = &loaded;
    load.loadParam2 = harnessThreads;
    load.info = &info;
    // After a failed save there is nothing to load; success is put in its place so that only the
    // save is reported.
    ResultCode result = saved == resultSuccess ? fltLoad(&load) : resultSuccess;
    findings.require(result == resultSuccess, "the load failed: " + std::to_string(result));
    if (saved == resultSuccess && result == resultSuccess) {
        // A tile file records whole bytes: the columns added on the right stay white.
        findings.require(
            loaded.height == height && loaded.width >= width && loaded.width < width + 8,
            "the size changed");
        // A tile file comes back with orientation 0 whatever was saved. The pixels are still
        // compared at the same x and y, without a turn.
        int32_t expectedView = format == formatG4TileFile ? 0 : original.viewPerspective;
        findings.require(loaded.viewPerspective == expectedView, "the orientation changed");
        bool same = true;
        for (int32_t y = 0; same && y < height && y < loaded.height; ++y) {
            for (int32_t x = 0; same && x < loaded.width; ++x) {
                // Columns beyond the original width must be white, and pixelAt is not called for
                // them. A width of 10 may come back as 16, with columns 10 to 15 white.
                bool expected = x < width && pixelAt(original, x, y);
                same = pixelAt(loaded, x, y) == expected;
            }
        }
        findings.require(same, "the pixels changed in format " + std::to_string(format));
    }
    bitmapRelease(&loaded);
    bitmapRelease(&original);
    return findings.text();
}

}  // namespace harness
