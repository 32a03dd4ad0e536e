#include "errors.h"

#include <pybind11/pybind11.h>

#include "calsfilter/calsfilter.hpp"

namespace py = pybind11;

namespace calspy {

void installErrorTranslator() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        if (!thrown) return;
        try {
            std::rethrow_exception(thrown);
        } catch (const cals::Error& error) {
            // Translators run with the interpreter lock held.
            py::object exception =
                py::module_::import("calsfilter._errors").attr("error_for")(error.code());
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
        }
    });
}

}  // namespace calspy
