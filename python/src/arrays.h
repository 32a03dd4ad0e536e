// numpy arrays of packed rows and of pixels: checked views for the library, owning arrays from
// it, and the conversions between one byte and one bit per pixel.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "calsfilter/calsfilter.hpp"

namespace calspy {

namespace py = pybind11;

// Packed rows as the library reads them, over an array that the caller keeps alive.
struct PackedView {
    const uint8_t* rows;
    std::size_t stride;
    int32_t width, height;
};

// Checks that `packed` is a 2-D uint8 array whose rows each lie in one run of bytes, wide
// enough for `width` pixels, and views it. Raises TypeError or ValueError otherwise.
PackedView viewPacked(const py::array& packed, int64_t width);

// A (height, stride) uint8 array over the pixels of a loaded image, which it keeps: no copy.
py::array adoptPixels(cals::Image image);

// A new zeroed (height, stride) uint8 array, rows padded to 4 bytes as a load pads them.
py::array_t<uint8_t> newPackedArray(int32_t width, int32_t height);

// threshold="auto": the level that the gray levels themselves call for.
constexpr int32_t automaticThreshold = -1;

// Packs a 2-D bool or uint8 array of any strides (nonzero = black) into a new packed array.
py::array packPixels(const py::array& pixels);

// Packs a 2-D uint8 array of gray levels (0 = black) by the library's threshold rule.
py::array thresholdPixels(const py::array& gray, int32_t threshold);

// The packed rows turned upright as `viewPerspective` says, spread into a new bool array.
py::array uprightPixels(const py::array& packed, int64_t width, int32_t viewPerspective);

// Spreads packed rows into a new (height, width) bool array.
py::array unpackPixels(const py::array& packed, int64_t width);

// The (rows, columns) of a 2-D array as the library's 32-bit sizes, or ValueError.
int32_t checkedSize(int64_t value, const char* what);

}  // namespace calspy
