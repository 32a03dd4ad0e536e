// calsfilter._native: the library's calls for the calsfilter package, which checks the
// arguments, chooses the call and builds Info and Image from what these return. Every call
// that reads, decodes, codes or writes releases the interpreter lock while it does.
#include <pybind11/pybind11.h>

#include "arrays.h"
#include "calsfilter/calsfilter.h"
#include "errors.h"
#include "exporting.h"
#include "loading.h"
#include "planning.h"
#include "saving.h"
#include "writing.h"

namespace py = pybind11;

// The body runs when Python first imports _native, and the names bound here are what the package
// can call.
PYBIND11_MODULE(_native, module) {
    module.doc() = "The calsfilter library's calls; use the calsfilter package instead.";
    // Lets the cals::Error and DetailedError exceptions thrown by the bound functions reach Python
    // as calsfilter exceptions.
    calspy::installErrorTranslator();

    module.def("version", [] { return std::string(cals_version()); });
    module.def(
        "format_name",
        [](int32_t format) -> py::object {
            const char* name = cals_format_name(format);
            // A null name becomes None. Both branches must have one type, and py::str and py::none
            // do not convert to each other, hence the explicit py::object.
            return name ? py::str(name) : py::object(py::none());
        },
        py::arg("format"));
    module.def("last_read_warning", []() -> py::object {
        // None means that the library holds no warning, which lets the caller tell it from an
        // empty text.
        const char* warning = cals_last_warning_message();
        return warning ? py::str(warning) : py::object(py::none());
    });
    module.def(
        "strerror", [](int code) { return std::string(cals_strerror(code)); }, py::arg("code"));
    module.def(
        "record_keyword",
        [](const std::string& keyword) -> py::object {
            const char* written = cals_record_keyword(keyword.c_str());
            return written ? py::str(written) : py::object(py::none());
        },
        py::arg("keyword"),
        "The keyword as a CALS header writes it, or None for one that a header cannot hold.");
    module.def(
        "results",
        [] {
            // The library's result table, as (name without the CALS_ prefix, code) pairs.
            py::list results;
            // The library is asked for the name of each code from 1 down to -1000, and codes
            // without a name are skipped. A result numbered outside this range would be missing
            // from the list, so the bounds must follow the library's table.
            for (int code = 1; code >= -1000; --code) {
                const char* name = cals_result_name(code);
                if (name == nullptr) continue;
                std::string shown(name);
                // The longer prefix is tested first: CALS_E_IMAGE_TOO_LARGE loses 7 characters and
                // becomes IMAGE_TOO_LARGE, while CALS_OK loses the 5 of "CALS_" and becomes OK.
                // rfind with position 0 matches only at the start of the name.
                shown.erase(0, shown.rfind("CALS_E_", 0) == 0 ? 7 : 5);
                results.append(py::make_tuple(shown, code));
            }
            return results;
        },
        "The library's results as (name, code) pairs.");

    // Each of these adds its own group of functions to the same module object, so the names must
    // not clash between groups.
    calspy::defineLoading(module);
    calspy::defineSaving(module);
    calspy::defineExporting(module);
    calspy::definePlanning(module);
    module.def("write_file", &calspy::writeFile, py::arg("path"), py::arg("data"),
               py::arg("replace"),
               "Writes bytes as the file at path through the one output writer, whole or not at "
               "all; without replace a file there is kept and False returned.");
    module.def("pack", &calspy::packPixels, py::arg("pixels"),
               "Packs a 2-D bool or uint8 array (nonzero = black) into rows of bits.");
    module.def("unpack", &calspy::unpackPixels, py::arg("packed"), py::arg("width"),
               "Spreads packed rows into a (height, width) bool array.");
    module.def("threshold", &calspy::thresholdPixels, py::arg("gray"), py::arg("threshold"),
               "Packs a 2-D uint8 array of gray levels (0 = black): a level below the "
               "threshold is black; AUTOMATIC_THRESHOLD takes the level the gray levels call "
               "for (Otsu's).");
    module.def("upright", &calspy::uprightPixels, py::arg("packed"), py::arg("width"),
               py::arg("view_perspective"),
               "The packed rows turned upright, as a bool array (True = black).");
    // Exported so that Python code uses the values compiled into the library instead of repeating
    // the numbers.
    module.attr("DEFAULT_THRESHOLD") = CALS_DEFAULT_THRESHOLD;
    module.attr("AUTOMATIC_THRESHOLD") = calspy::automaticThreshold;
    module.attr("MAX_DPI") = CALS_MAX_DPI;
}
