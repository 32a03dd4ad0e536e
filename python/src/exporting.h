// export_document: pages from files, memory and arrays put together and written as TIFF, PDF,
// PNG or a CALS format, copying the Group 4 code where no pixel changes.
#pragma once

#include <pybind11/pybind11.h>

namespace calspy {

void defineExporting(pybind11::module_& module);

}  // namespace calspy
