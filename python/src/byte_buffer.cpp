#include "byte_buffer.h"

namespace calspy {

ByteBuffer::ByteBuffer(const pybind11::handle& object) : view_() {
    // PyBUF_SIMPLE asks for one contiguous run of bytes; other exporters refuse.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0)
        throw pybind11::error_already_set();
}

}  // namespace calspy
