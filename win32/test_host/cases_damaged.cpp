/*
 * Saves one image through the filter, then offers it beginnings of that file in various lengths
 * and checks that loads without enough data fail and that the file is closed after each attempt.
 */
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"

namespace {

// Cuts at the 41 bytes of the first read, the CALS records, the end of the CALS header, and
// within the coded data.
std::vector<std::size_t> cutsOf(std::size_t size) {
    std::vector<std::size_t> cuts = {0,    40,   41,   127,      128,     1408,
                                     2047, 2048, 2100, size / 2, size - 1};
    std::vector<std::size_t> inside;
    // Only true beginnings stay: a file of 1500 bytes drops 2047, 2048 and 2100. After a failed
    // save the size is 0, size - 1 wraps round to a huge value, and no cut is left.
    for (std::size_t cut : cuts) {
        if (cut < size) inside.push_back(cut);
    }
    return inside;
}

}  // namespace

void runDamagedFileCases(HostCalls& host, Checks& checks, int32_t format) {
    checks.beginCase("format " + std::to_string(format) +
                     ": cut files fail cleanly and are closed");
    RoundTrip trip = roundTripsFor(format).front();
    const std::string whole = "whole-" + std::to_string(format) + ".img";
    HostRecord saveBitmap = makeSaveBitmap(trip.image, trip.savedViewPerspective, trip.resolution);
    checks.equal(host.fltSave(whole.c_str(), saveBitmap, format, 1), 1, "fltSave");
    const std::vector<uint8_t> bytes = readWholeFile(whole.c_str());
    checks.check(deleteFile(whole.c_str()), "the saved file was closed");

    const char* cutName = "cut.img";
    for (std::size_t cut : cutsOf(bytes.size())) {
        std::string at = " of the file cut at " + std::to_string(cut) + " bytes";
        writeWholeFile(cutName, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        HostRecord fileInfo(fileInfoField::size);
        // The result is not judged, since a cut behind the header may still be described; the load
        // gets whatever this left in the record.
        host.fltInfoOnFile(cutName, fileInfo);
        HostRecord bitmap = makeEmptyBitmap();
        int32_t result = host.fltLoad(cutName, bitmap, fileInfo);
        // Without half of its coded data no image is whole.
        if (cut <= bytes.size() / 2) checks.check(result != 1, "fltLoad" + at + " fails");
        // Released after failed loads too, because a cut beyond half the file may load.
        host.releaseBitmap(bitmap);
        // Windows refuses to delete a file held open without delete sharing, so this detects a
        // handle left open.
        checks.check(deleteFile(cutName), "fltLoad" + at + " closed it");
    }
    checks.endCase();
}
