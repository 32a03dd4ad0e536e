// Whole files written through the project's one output writer: a temporary in the target's
// folder, synced and put in place, the replaced file's mode and owner kept, links never followed
// where a file is created.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace calspy {

// Writes `data` (any buffer) as the file at `path`, whole or not at all. With `replace` false a
// file already there is left as it is and False is returned. OSError on a failure.
bool writeFile(const std::string& path, const pybind11::handle& data, bool replace);

}  // namespace calspy
