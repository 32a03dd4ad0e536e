// What info says about a file of any format that calstool reads: the filter's formats as
// fltInfo reports them, PBM, PNG and TIFF as their libraries read their headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_formats.h"
#include "tools/outcome.h"

struct PageDescription {
    int64_t width = 0;
    int64_t height = 0;
    int32_t xResolution = 0;  // dots per inch; 0 when the file records none
    int32_t yResolution = 0;
    int32_t viewPerspective = 0;
    int32_t bitsPerPixel = 1;
};

struct ImageDescription {
    ImageFormat type = ImageFormat::pbm;
    int32_t formatCode = 0;  // the host format code; 0 for PBM, PNG and TIFF
    std::string name;        // "CALS Raster", ..., "PBM", "PNG", "TIFF"
    int64_t imageBytes = 0;  // of the first page's bi-level bitmap, rows padded to 4 bytes
    std::vector<PageDescription> pages;
    std::string readWarning;  // what the library found unusual in reading the file, or ""
};

// Fills description, or fails with what is wrong with the file (a size of 0 or less is).
Outcome describeImageFile(const std::string& path, ImageDescription& description);

// The pages of the file as info counts them; 1 for a file that cannot be described, whose
// reading then says what is wrong with it.
int32_t countImagePages(const std::string& path);

// The bytes of a bi-level bitmap of width x height, rows padded to 4 bytes.
int64_t bilevelImageBytes(int64_t width, int64_t height);
