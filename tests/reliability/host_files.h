// Files on disk and host bitmaps for the reliability tests that run on our host platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/result_codes.h"
#include "tests/seeds/seed_images.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace reliability {

using Bytes = std::vector<uint8_t>;

using test_support::readWholeFile;
using test_support::TempFolder;
using test_support::writeWholeFile;

// A page of tests/data as an image with rows padded to 4 bytes (empty when it cannot be read).
seeds::Image readPage(const std::string& name);

// Saves the image in `format` through fltSave.
ResultCode saveImage(const seeds::Image& image, int32_t format, const std::string& path,
                     int32_t viewPerspective = 0);

// The result of fltLoad and, on success, the loaded bitmap; the pixels are released with it.
struct Loaded {
    ResultCode result = 0;
    Bitmap bitmap{};
    FileInfo info{};
    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded();
};
void loadFile(const std::string& path, Loaded& loaded, int32_t threads = 0);

// A digest of the loaded pixels (each row's bytes up to the width), for comparisons.
uint64_t digestPixels(const Bitmap& bitmap);
uint64_t digestBytes(const Bytes& bytes);

}  // namespace reliability
