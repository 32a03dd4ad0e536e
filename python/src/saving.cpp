/*
 * Saves packed rows as a file or as bytes, and codes or decodes bare Group 4 streams. Each
 * function first takes what it needs from its Python arguments under the interpreter lock, then
 * releases the lock for the library call, and makes any Python result after taking it back. Memory
 * that the library allocates is held by LibraryBytes until its content has been copied into a
 * bytes object.
 */
#include "saving.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "borrowed_image.h"
#include "byte_buffer.h"
#include "calsfilter/calsfilter.hpp"

namespace py = pybind11;

namespace calspy {

namespace {

// Memory that the library allocated, released with cals_free.
struct LibraryBytes {
    // Null until a library call fills it through its address; from then on the destructor is
    // responsible for releasing the block.
    void* data = nullptr;
    std::size_t size = 0;
    ~LibraryBytes() { cals_free(data); }
};

void savePath(const std::string& path, const py::array& packed, int64_t width, int32_t format,
              int32_t xDpi, int32_t yDpi, int32_t view, const RecordList& records,
              int32_t threads) {
    // Reads the Python array and so must come before the lock is released. The caller's reference
    // keeps the array alive during the call.
    const PackedView given = viewPacked(packed, width);
    py::gil_scoped_release released;
    // Declared after the release, so it is destroyed before the lock is taken back, on success and
    // on a throw alike.
    const BorrowedImage image(given, xDpi, yDpi, view, records);
    const cals_save_options options{threads};
    cals::check(cals_save_file(path.c_str(), image.c(), format, &options));
}

py::bytes saveBytes(const py::array& packed, int64_t width, int32_t format, int32_t xDpi,
                    int32_t yDpi, int32_t view, const RecordList& records, int32_t threads) {
    const PackedView given = viewPacked(packed, width);
    // Lives outside the unlocked block because the bytes object is made from it afterwards. It is
    // released when the function ends, also when the save or the copy throws.
    LibraryBytes saved;
    {
        py::gil_scoped_release released;
        const BorrowedImage image(given, xDpi, yDpi, view, records);
        const cals_save_options options{threads};
        cals::check(cals_save_memory(image.c(), format, &options, &saved.data, &saved.size));
    }
    return py::bytes(static_cast<const char*>(saved.data), saved.size);
}

py::array g4Decode(const py::handle& data, int64_t width, int64_t height, uint64_t maxPixels) {
    const int32_t columns = checkedSize(width, "the width");
    const int32_t rows = checkedSize(height, "the height");
    // The same limit as a load: a claimed size is refused before anything is allocated.
    const uint64_t limit = maxPixels != 0 ? maxPixels : CALS_DEFAULT_MAX_PIXELS;
    // A limit of 0 selects the library's default. The product is taken in 64 bits: 50000 by 50000
    // is 2,500,000,000, which would overflow an int32_t. The check precedes both the buffer and
    // the array, so a refused size costs no memory.
    if (static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows) > limit)
        throw cals::Error(CALS_E_IMAGE_TOO_LARGE);
    const ByteBuffer bytes(data);
    py::array_t<uint8_t> packed = newPackedArray(columns, rows);
    uint8_t* out = packed.mutable_data();
    // The pointer and the stride are fetched before the lock is released, since both are read from
    // the Python array object.
    const std::size_t stride = static_cast<std::size_t>(packed.strides(0));
    {
        py::gil_scoped_release released;
        cals::check(cals_g4_decode(bytes.data(), bytes.size(), columns, rows, out, stride));
    }
    // The explicit move turns the typed array into the plain py::array of the return type without
    // an extra reference count round.
    return std::move(packed);
}

py::bytes g4Encode(const py::array& packed, int64_t width) {
    const PackedView view = viewPacked(packed, width);
    LibraryBytes coded;
    {
        py::gil_scoped_release released;
        // The resolution, view and records are left at zero or empty, because a bare Group 4
        // stream is coded from the rows and their dimensions alone.
        const BorrowedImage image(view, 0, 0, 0, {});
        const PackedView& clean = image.rows();
        // The stride goes along with the width because a row may take more bytes than its pixels
        // need.
        cals::check(cals_g4_encode(clean.rows, clean.stride, clean.width, clean.height, &coded.data,
                                   &coded.size));
    }
    return py::bytes(static_cast<const char*>(coded.data), coded.size);
}

}  // namespace

// The argument names are part of the interface, as Python callers may pass them by keyword.
void defineSaving(py::module_& module) {
    module.def("save_path", &savePath, py::arg("path"), py::arg("packed"), py::arg("width"),
               py::arg("format"), py::arg("x_dpi"), py::arg("y_dpi"), py::arg("view_perspective"),
               py::arg("records"), py::arg("threads"), "Saves packed rows to a file.");
    module.def("save_bytes", &saveBytes, py::arg("packed"), py::arg("width"), py::arg("format"),
               py::arg("x_dpi"), py::arg("y_dpi"), py::arg("view_perspective"), py::arg("records"),
               py::arg("threads"), "Saves packed rows and returns the file.");
    module.def("g4_decode", &g4Decode, py::arg("data"), py::arg("width"), py::arg("height"),
               py::arg("max_pixels"), "Decodes one Group 4 stream into packed rows.");
    module.def("g4_encode", &g4Encode, py::arg("packed"), py::arg("width"),
               "Codes packed rows as one Group 4 stream.");
}

}  // namespace calspy
