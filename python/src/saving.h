// save, to a path or to bytes, and the Group 4 codec on one stream.
#pragma once

#include <pybind11/pybind11.h>

namespace calspy {

void defineSaving(pybind11::module_& module);

}  // namespace calspy
