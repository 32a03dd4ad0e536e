// The bytes of any object with the buffer protocol, held for as long as the view lives, so that
// the library can read them with the interpreter lock released.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace calspy {

class ByteBuffer {
  public:
    // Raises TypeError for an object without a contiguous buffer.
    explicit ByteBuffer(const pybind11::handle& object);
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { PyBuffer_Release(&view_); }

    const void* data() const noexcept { return view_.buf; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }

  private:
    Py_buffer view_;
};

}  // namespace calspy
