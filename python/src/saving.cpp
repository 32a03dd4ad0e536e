#include "saving.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bit_rows.h"
#include "byte_buffer.h"
#include "calsfilter/calsfilter.hpp"

namespace py = pybind11;

namespace calspy {

namespace {

using RecordList = std::vector<std::pair<std::string, std::string>>;

// Memory that the library allocated, released with cals_free.
struct LibraryBytes {
    void* data = nullptr;
    std::size_t size = 0;
    ~LibraryBytes() { cals_free(data); }
};

// Packed rows ready for the library: the caller's own bytes, or a copy of them with the bits
// beyond each row's last pixel cleared, so that those bits never reach a file as black.
class CleanRows {
  public:
    explicit CleanRows(const PackedView& view) : view_(view) {
        if (!anyPaddingBitSet(view.rows, view.stride, view.width, view.height)) return;
        const std::size_t stride = rowBytes(view.width);
        copy_.resize(stride * static_cast<std::size_t>(view.height));
        copyWithoutPadding(view.rows, view.stride, view.width, view.height, copy_.data(), stride);
        view_.rows = copy_.data();
        view_.stride = stride;
    }
    const PackedView& view() const noexcept { return view_; }

  private:
    PackedView view_;
    std::vector<uint8_t> copy_;
};

// The image the library saves: borrowed pixels and records, nothing owned.
struct SaveRequest {
    PackedView pixels;
    int32_t xDpi, yDpi, viewPerspective;
    std::vector<std::string> keywords, values;
    std::vector<cals_record> records;

    cals_image image() {
        records.clear();
        for (std::size_t i = 0; i < keywords.size(); ++i)
            records.push_back({&keywords[i][0], &values[i][0]});
        cals_image image{};
        image.width = pixels.width;
        image.height = pixels.height;
        image.stride = static_cast<int32_t>(pixels.stride);
        image.pixels = const_cast<uint8_t*>(pixels.rows);  // a save only reads the pixels
        image.x_dpi = xDpi;
        image.y_dpi = yDpi;
        image.view_perspective = viewPerspective;
        image.records = records.empty() ? nullptr : records.data();
        image.record_count = records.size();
        return image;
    }
};

SaveRequest saveRequest(const PackedView& pixels, int32_t xDpi, int32_t yDpi, int32_t view,
                        const RecordList& records) {
    SaveRequest request{pixels, xDpi, yDpi, view, {}, {}, {}};
    for (const auto& record : records) {
        request.keywords.push_back(record.first);
        request.values.push_back(record.second);
    }
    return request;
}

void savePath(const std::string& path, const py::array& packed, int64_t width, int32_t format,
              int32_t xDpi, int32_t yDpi, int32_t view, const RecordList& records,
              int32_t threads) {
    const PackedView given = viewPacked(packed, width);
    py::gil_scoped_release released;
    const CleanRows rows(given);
    SaveRequest request = saveRequest(rows.view(), xDpi, yDpi, view, records);
    const cals_image image = request.image();
    const cals_save_options options{threads};
    cals::check(cals_save_file(path.c_str(), &image, format, &options));
}

py::bytes saveBytes(const py::array& packed, int64_t width, int32_t format, int32_t xDpi,
                    int32_t yDpi, int32_t view, const RecordList& records, int32_t threads) {
    const PackedView given = viewPacked(packed, width);
    LibraryBytes saved;
    {
        py::gil_scoped_release released;
        const CleanRows rows(given);
        SaveRequest request = saveRequest(rows.view(), xDpi, yDpi, view, records);
        const cals_image image = request.image();
        const cals_save_options options{threads};
        cals::check(cals_save_memory(&image, format, &options, &saved.data, &saved.size));
    }
    return py::bytes(static_cast<const char*>(saved.data), saved.size);
}

py::array g4Decode(const py::handle& data, int64_t width, int64_t height, uint64_t maxPixels) {
    const int32_t columns = checkedSize(width, "the width");
    const int32_t rows = checkedSize(height, "the height");
    // The same limit as a load: a claimed size is refused before anything is allocated.
    const uint64_t limit = maxPixels != 0 ? maxPixels : 2200000000u;
    if (static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows) > limit)
        throw cals::Error(CALS_E_IMAGE_TOO_LARGE);
    const ByteBuffer bytes(data);
    py::array_t<uint8_t> packed = newPackedArray(columns, rows);
    uint8_t* out = packed.mutable_data();
    const std::size_t stride = static_cast<std::size_t>(packed.strides(0));
    {
        py::gil_scoped_release released;
        cals::check(cals_g4_decode(bytes.data(), bytes.size(), columns, rows, out, stride));
    }
    return std::move(packed);
}

py::bytes g4Encode(const py::array& packed, int64_t width) {
    const PackedView view = viewPacked(packed, width);
    LibraryBytes coded;
    {
        py::gil_scoped_release released;
        const CleanRows rows(view);
        const PackedView& clean = rows.view();
        cals::check(cals_g4_encode(clean.rows, clean.stride, clean.width, clean.height, &coded.data,
                                   &coded.size));
    }
    return py::bytes(static_cast<const char*>(coded.data), coded.size);
}

}  // namespace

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
