// The library's batch planner for the Python batch (calsfilter._batch_plan): the same inputs,
// outputs, refusals and skips as calstool convert -o DIR. Paths cross as the file system's
// bytes (os.fsencode / os.fsdecode), so that any name a folder holds comes back as it was.
#pragma once

#include <pybind11/pybind11.h>

namespace calspy {

void definePlanning(pybind11::module_& module);

}  // namespace calspy
