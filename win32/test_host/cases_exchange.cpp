/*
 * Saves each test image of a format through the filter, writes the same pixels as PBM and lists
 * the pair in a manifest that the caller opens and closes.
 */
#include <cstdio>
#include <string>

#include "cases.h"
#include "files.h"
#include "round_trips.h"

namespace {

const char* extensionOf(int32_t format) {
    // Any format other than 50 and 130 counts as a tile file.
    return format == 50 ? "ct1" : format == 130 ? "ct2" : "g4";
}

}  // namespace

void writeExchangeFiles(HostCalls& host, Checks& checks, int32_t format, std::FILE* manifest) {
    checks.beginCase("format " + std::to_string(format) + ": files for the native build");
    for (RoundTrip& trip : roundTripsFor(format)) {
        // The image name becomes part of a manifest field, so it must hold no blank and be unique
        // within its format.
        std::string stem = "exchange-" + std::to_string(format) + "-" + trip.image.name;
        std::string saved = stem + "." + extensionOf(format);
        std::string pbm = stem + ".pbm";
        HostRecord bitmap = makeSaveBitmap(trip.image, trip.savedViewPerspective, trip.resolution);
        checks.equal(host.fltSave(saved.c_str(), bitmap, format, 1), 1, "fltSave of " + saved);
        checks.check(writeWholeFile(pbm.c_str(), encodePbm(trip.image)), "writing " + pbm);
        std::fprintf(manifest, "%d %s %s %d %d\n", format, saved.c_str(), pbm.c_str(),
                     trip.resolution, trip.savedViewPerspective);
    }
    checks.endCase();
}
