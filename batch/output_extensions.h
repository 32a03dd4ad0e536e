// The extension a batch gives each output, by the output format's name as calstool's --to and
// the Python batch spell it.
#pragma once

#include <string>

namespace cals::batch {

// ".cal" for "cals1", ".ct2" for "cals2", ".g4", ".tif", ".pdf", ".png", ".pbm"; "" for a name
// that is no output format.
std::string outputExtension(const std::string& format);

}  // namespace cals::batch
