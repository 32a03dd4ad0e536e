#include "loading.h"

#include <pybind11/numpy.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "byte_buffer.h"
#include "calsfilter/calsfilter.hpp"

namespace py = pybind11;

namespace calspy {

namespace {

py::tuple describe(const cals::Info& info) {
    return py::make_tuple(info.format, info.width, info.height, info.x_dpi, info.y_dpi,
                          info.view_perspective);
}

// CALS records hold bytes: read as Latin-1, each byte is one character and comes back as it was.
py::str latin1(const std::string& text) {
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

py::list recordsOf(const cals::Image& image) {
    py::list records;
    for (const cals::Record& record : image.records())
        records.append(py::make_tuple(latin1(record.keyword), latin1(record.value)));
    return records;
}

// (format, packed rows, width, x dpi, y dpi, view perspective, records)
py::tuple describeLoaded(int32_t format, cals::Image image) {
    const int32_t width = image.width(), xDpi = image.xDpi(), yDpi = image.yDpi();
    const int32_t view = image.viewPerspective();
    py::list records = recordsOf(image);
    py::array packed = adoptPixels(std::move(image));
    return py::make_tuple(format, packed, width, xDpi, yDpi, view, records);
}

cals::LoadOptions loadOptions(uint64_t maxPixels, int32_t threads) {
    cals::LoadOptions options;
    options.maxPixels = maxPixels;
    options.threads = threads;
    return options;
}

py::tuple identifyPath(const std::string& path) {
    cals::Info info;
    {
        py::gil_scoped_release released;
        info = cals::identify(path);
    }
    return describe(info);
}

py::tuple identifyBuffer(const py::handle& source) {
    const ByteBuffer bytes(source);
    cals::Info info;
    {
        py::gil_scoped_release released;
        info = cals::identify(bytes.data(), bytes.size());
    }
    return describe(info);
}

// A load reads every coded byte of a file anyway: reading the file once and then identifying
// and loading it from memory spares the second open that identification from the path costs
// (a tenth of the load of a small page). Larger files, and any file that cannot be read here,
// go to the library's own file calls, which also say what is wrong with them.
constexpr std::size_t wholeFileLimit = std::size_t(64) << 20;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) > wholeFileLimit)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return false;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
           std::fgetc(file.get()) == EOF;
}

py::tuple loadPath(const std::string& path, uint64_t maxPixels, int32_t threads) {
    cals::Info info;
    cals::Image image;
    {
        py::gil_scoped_release released;
        std::vector<uint8_t> bytes;
        if (readWholeFile(path, bytes)) {
            info = cals::identify(bytes.data(), bytes.size());
            image = cals::load(bytes.data(), bytes.size(), loadOptions(maxPixels, threads));
        } else {
            info = cals::identify(path);
            image = cals::load(path, loadOptions(maxPixels, threads));
        }
    }
    return describeLoaded(info.format, std::move(image));
}

py::tuple loadBuffer(const py::handle& source, uint64_t maxPixels, int32_t threads) {
    const ByteBuffer bytes(source);
    cals::Info info;
    cals::Image image;
    {
        py::gil_scoped_release released;
        info = cals::identify(bytes.data(), bytes.size());
        image = cals::load(bytes.data(), bytes.size(), loadOptions(maxPixels, threads));
    }
    return describeLoaded(info.format, std::move(image));
}

}  // namespace

void defineLoading(py::module_& module) {
    module.def("identify_path", &identifyPath, py::arg("path"),
               "(format, width, height, x_dpi, y_dpi, view_perspective) of a file.");
    module.def("identify_buffer", &identifyBuffer, py::arg("source"),
               "(format, width, height, x_dpi, y_dpi, view_perspective) of bytes in memory.");
    module.def("load_path", &loadPath, py::arg("path"), py::arg("max_pixels"), py::arg("threads"),
               "(format, packed, width, x_dpi, y_dpi, view_perspective, records) of a file.");
    module.def("load_buffer", &loadBuffer, py::arg("source"), py::arg("max_pixels"),
               py::arg("threads"),
               "(format, packed, width, x_dpi, y_dpi, view_perspective, records) of bytes.");
}

}  // namespace calspy
