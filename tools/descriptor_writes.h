// Writing bytes to an open file descriptor whole: write() may take fewer bytes than asked, or
// be interrupted by a signal before it takes any.
#pragma once

#include <cstddef>

// Writes all count bytes; false (errno set) when the descriptor takes no more.
bool writeAll(int file, const void* bytes, std::size_t count);
