/*
 * Turns numpy arrays into arguments for the library and the row loops, and their output into new
 * arrays. The conversions that work on pixels check type, shape and strides first, then allocate
 * the result and take raw pointers while they hold the interpreter lock, and release it for the
 * pixel work alone. Library results are checked once the lock is held again. `uprightPixels` ends
 * in `unpackPixels`, and both start from `viewPacked`.
 */
#include "arrays.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "bit_rows.h"

namespace calspy {

// Narrows only after both bounds are checked, so 2147483648 raises instead of turning negative;
// `what` opens the message.
int32_t checkedSize(int64_t value, const char* what) {
    if (value <= 0) throw py::value_error(std::string(what) + " must be at least 1");
    if (value > std::numeric_limits<int32_t>::max())
        throw py::value_error(std::string(what) + " is too large: at most 2147483647");
    return static_cast<int32_t>(value);
}

PackedView viewPacked(const py::array& packed, int64_t width) {
    if (packed.dtype().kind() != 'u' || packed.itemsize() != 1)
        throw py::type_error("packed rows must be a uint8 array, not " +
                             std::string(py::str(packed.dtype())));
    if (packed.ndim() != 2) throw py::value_error("packed rows must be a 2-D array");
    const int32_t height = checkedSize(packed.shape(0), "the height");
    const int32_t checkedWidth = checkedSize(width, "the width");
    // A width of 10 needs 2 bytes a row; longer rows pass, their extra bytes being padding.
    const std::size_t needed = rowBytes(checkedWidth);
    if (static_cast<std::size_t>(packed.shape(1)) < needed)
        throw py::value_error("packed rows of " + std::to_string(packed.shape(1)) +
                              " bytes cannot hold " + std::to_string(width) + " pixels");
    // Views with reversed rows, or with one row repeated by a stride of 0, have a row stride below
    // `needed` and fail here, as do slices that skip bytes within a row.
    if (packed.strides(1) != 1 || packed.strides(0) < static_cast<py::ssize_t>(needed) ||
        packed.strides(0) > std::numeric_limits<int32_t>::max())
        throw py::value_error("packed rows must each be one run of bytes, top row first");
    return {static_cast<const uint8_t*>(packed.data()), static_cast<std::size_t>(packed.strides(0)),
            checkedWidth, height};
}

py::array adoptPixels(cals::Image image) {
    auto owned = std::make_unique<cals::Image>(std::move(image));
    const py::ssize_t height = owned->height(), stride = owned->stride();
    uint8_t* pixels = owned->pixels();
    // The capsule deletes the image when the last array that uses it goes. `owned` lets go only
    // after the capsule exists, so a throw while making it still frees the image.
    py::capsule keeper(owned.get(), [](void* kept) { delete static_cast<cals::Image*>(kept); });
    owned.release();
    return py::array_t<uint8_t>({height, stride}, {stride, py::ssize_t(1)}, pixels, keeper);
}

py::array_t<uint8_t> newPackedArray(int32_t width, int32_t height) {
    // A width of 33 takes 5 bytes, padded to a stride of 8.
    const py::ssize_t stride = static_cast<py::ssize_t>((rowBytes(width) + 3) / 4 * 4);
    py::array_t<uint8_t> packed({static_cast<py::ssize_t>(height), stride});
    return packed;
}

py::array packPixels(const py::array& pixels) {
    const bool isBool = pixels.dtype().kind() == 'b';
    const bool isUint8 = pixels.dtype().kind() == 'u' && pixels.itemsize() == 1;
    if (!isBool && !isUint8)
        throw py::type_error("pixels must be a bool or uint8 array, not " +
                             std::string(py::str(pixels.dtype())));
    if (pixels.ndim() != 2)
        throw py::value_error("pixels must be a 2-D array (height, width), not " +
                              std::to_string(pixels.ndim()) + "-D");
    const int32_t height = checkedSize(pixels.shape(0), "the height");
    const int32_t width = checkedSize(pixels.shape(1), "the width");
    py::array_t<uint8_t> packed = newPackedArray(width, height);
    const uint8_t* in = static_cast<const uint8_t*>(pixels.data());
    // The steps are signed so that transposed, sliced and reversed views can be packed without
    // copying them first: a reversed axis has a negative step.
    const std::ptrdiff_t rowStep = pixels.strides(0), columnStep = pixels.strides(1);
    uint8_t* out = packed.mutable_data();
    const std::size_t stride = static_cast<std::size_t>(packed.strides(0));
    {
        // Only raw pointers and numbers are used in this scope: no Python object may be touched
        // without the lock.
        py::gil_scoped_release released;
        packRows(in, rowStep, columnStep, width, height, out, stride);
    }
    return std::move(packed);
}

py::array thresholdPixels(const py::array& gray, int32_t threshold) {
    if (gray.dtype().kind() != 'u' || gray.itemsize() != 1)
        throw py::type_error("gray levels must be a uint8 array, not " +
                             std::string(py::str(gray.dtype())));
    if (gray.ndim() != 2) throw py::value_error("gray levels must be a 2-D array");
    const int32_t height = checkedSize(gray.shape(0), "the height");
    const int32_t width = checkedSize(gray.shape(1), "the width");
    // Unlike `packRows`, the library's threshold calls take no column step, so the pixels of a row
    // must be adjacent.
    if (gray.strides(1) != 1 || gray.strides(0) < gray.shape(1))
        throw py::value_error("gray levels must be rows of one run of bytes each");
    py::array_t<uint8_t> packed = newPackedArray(width, height);
    const uint8_t* in = static_cast<const uint8_t*>(gray.data());
    const std::size_t inStride = static_cast<std::size_t>(gray.strides(0));
    uint8_t* out = packed.mutable_data();
    const std::size_t stride = static_cast<std::size_t>(packed.strides(0));
    int result = CALS_OK;
    {
        py::gil_scoped_release released;
        // The level found replaces the marker in the local `threshold`. If finding it fails,
        // packing is skipped and that failure is the one checked below.
        if (threshold == automaticThreshold)
            result = cals_threshold_level(in, inStride, width, height, &threshold);
        if (result == CALS_OK)
            result = cals_threshold(in, inStride, width, height, threshold, out, stride);
    }
    cals::check(result);
    return std::move(packed);
}

py::array uprightPixels(const py::array& packed, int64_t width, int32_t viewPerspective) {
    const PackedView view = viewPacked(packed, width);
    cals_orientation facts{};
    cals::check(cals_orientation_of(viewPerspective, &facts));
    // Where the sides swap, 100 x 40 pixels become 40 x 100, so the new array takes its size from
    // the turned image.
    const int32_t uprightWidth = facts.swaps_sides ? view.height : view.width;
    const int32_t uprightHeight = facts.swaps_sides ? view.width : view.height;
    py::array_t<uint8_t> turned = newPackedArray(uprightWidth, uprightHeight);
    uint8_t* out = turned.mutable_data();
    const std::size_t stride = static_cast<std::size_t>(turned.strides(0));
    int result = CALS_OK;
    {
        py::gil_scoped_release released;
        result = cals_turn_upright(view.rows, view.stride, view.width, view.height, viewPerspective,
                                   out, stride);
    }
    cals::check(result);
    return unpackPixels(turned, uprightWidth);
}

py::array unpackPixels(const py::array& packed, int64_t width) {
    const PackedView view = viewPacked(packed, width);
    py::array_t<bool> pixels(
        {static_cast<py::ssize_t>(view.height), static_cast<py::ssize_t>(view.width)});
    // A numpy bool is one byte, and `unpackRows` writes just 0 or 1, the two values valid there.
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels.mutable_data());
    {
        py::gil_scoped_release released;
        unpackRows(view.rows, view.stride, view.width, view.height, out);
    }
    return std::move(pixels);
}

}  // namespace calspy
