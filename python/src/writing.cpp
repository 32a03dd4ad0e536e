/*
 * Writes a Python buffer to a path with the interpreter lock released, and turns the outcome into
 * true, false or a raised OSError.
 */
#include "writing.h"

#include <cerrno>

#include "byte_buffer.h"
#include "io/output_file.h"

namespace py = pybind11;

namespace calspy {

bool writeFile(const std::string& path, const py::handle& data, bool replace) {
    const ByteBuffer bytes(data);
    cals::io::WriteStatus status;
    {
        py::gil_scoped_release released;
        status = cals::io::writeWholeFile(
            path, bytes.data(), bytes.size(),
            replace ? cals::io::Existing::replace : cals::io::Existing::keep);
    }
    if (status.ok()) return true;
    if (!replace && status.error == EEXIST) return false;
    // PyErr_SetFromErrnoWithFilename() reads errno, so the writer's code is put back there first.
    errno = status.error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

}  // namespace calspy
