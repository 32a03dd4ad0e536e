/*
 * Finds the extension by an exact, case-sensitive search through a fixed table of format names; a
 * new format needs a row here, or it gets the empty string.
 */
#include "batch/output_extensions.h"

namespace cals::batch {

namespace {

struct ExtensionRow {
    const char* format;
    const char* extension;
};

constexpr ExtensionRow extensionRows[] = {
    {"cals1", ".cal"}, {"cals2", ".ct2"}, {"g4tile", ".g4"}, {"tiff", ".tif"},
    {"pdf", ".pdf"},   {"png", ".png"},   {"pbm", ".pbm"},
};

}  // namespace

std::string outputExtension(const std::string& format) {
    for (const ExtensionRow& row : extensionRows) {
        if (format == row.format) return row.extension;
    }
    return "";
}

}  // namespace cals::batch
