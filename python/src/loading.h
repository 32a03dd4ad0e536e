// identify and load, from a path or from bytes in memory.
#pragma once

#include <pybind11/pybind11.h>

namespace calspy {

void defineLoading(pybind11::module_& module);

}  // namespace calspy
