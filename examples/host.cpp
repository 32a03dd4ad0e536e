// Loads an image through the filter's fltLoad and describes it.
#include <cstdio>
#include <cstring>

#include "filter/entry_points.h"
#include "platform/bitmap.h"
#include "platform/result_messages.h"

// Prints one line of facts about the image. The exit status is 2 for wrong usage, 1 when fltLoad
// fails and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    Bitmap bitmap;
    FileInfo info;
    LoadRequest request;
    // Fields not set below reach fltLoad as zero, so the request carries no stray pointers or
    // parameters.
    std::memset(&bitmap, 0, sizeof bitmap);
    std::memset(&info, 0, sizeof info);
    std::memset(&request, 0, sizeof request);
    request.fileName = argv[1];
    request.bitmap = &bitmap;
    request.info = &info;  // loadParam1 and loadParam2 0: the default pixel limit and threads

    ResultCode result = fltLoad(&request);
    if (result != resultSuccess) {
        std::fprintf(stderr, "%s: %s (%d)\n", argv[1], describeResult(result), result);
        return 1;
    }
    long black = 0;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
        // Pixels are packed eight to a byte with the leftmost in the highest bit: x = 10 reads
        // byte 1 shifted right by 5. A set bit counts as black.
        for (int32_t x = 0; x < bitmap.width; ++x) black += (row[x / 8] >> (7 - x % 8)) & 1;
    }
    std::printf("%s: %d x %d pixels, %d dpi, viewPerspective %d, %ld black\n", argv[1],
                bitmap.width, bitmap.height, bitmap.resolution, bitmap.viewPerspective, black);
    bitmapRelease(&bitmap);
    return 0;
}
