/*
 * Turns the library's C++ exceptions into Python ones: the translator rethrows what was thrown,
 * picks out the code and texts, has `error_for` in `calsfilter._errors` build the exception
 * object, and sets it as the current Python error.
 */
#include "errors.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace calspy {

namespace {

// Bytes that are not valid UTF-8 are replaced, so an odd file name does not hide the failure
// itself.
py::object textOrNone(const std::string& text) {
    if (text.empty()) return py::none();
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

void raise(py::object exception) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
}

}  // namespace

void installErrorTranslator() {
    // Translators run with the interpreter lock held.
    py::register_exception_translator([](std::exception_ptr thrown) {
        if (!thrown) return;
        try {
            // An exception of another type leaves this function, and pybind11 offers it to the
            // next translator.
            std::rethrow_exception(thrown);
        } catch (const DetailedError& error) {
            raise(py::module_::import("calsfilter._errors")
                      .attr("error_for")(error.code(), textOrNone(error.detail()),
                                         textOrNone(error.filename()), textOrNone(error.what())));
        } catch (const cals::Error& error) {
            // The sentence that says why, as the library gave it for this failure.
            raise(py::module_::import("calsfilter._errors")
                      .attr("error_for")(error.code(), py::none(), py::none(),
                                         textOrNone(error.what())));
        }
    });
}

}  // namespace calspy
