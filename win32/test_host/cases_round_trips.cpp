/*
 * Sends test images through the filter and back. checkRoundTrip saves an image, has the filter
 * identify the file, loads it again and deletes it, and the three helpers compare the results with
 * the same RoundTrip. Besides the values, they compare snapshots of the records to find bytes
 * changed where none should be. The view perspective cases cover the opposite path, where a save
 * must be refused, leave the bitmap alone and create no file.
 */
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"
#include "round_trips.h"

namespace {

constexpr int32_t resultSuccess = 1, resultNotSupported = -13;

// The trip is not const because the bitmap record points straight into its pixels. That is also
// why the pixels need a copy of their own: the copied record holds only the pointer and would not
// show a changed pixel.
void checkSave(HostCalls& host, Checks& checks, RoundTrip& trip, int32_t format, const char* name) {
    HostRecord bitmap = makeSaveBitmap(trip.image, trip.savedViewPerspective, trip.resolution);
    HostRecord bitmapBefore = bitmap;
    std::vector<uint8_t> pixelsBefore = trip.image.pixels;
    checks.equal(host.fltSave(name, bitmap, format, 1), resultSuccess, "fltSave");
    // No ranges are given, so no byte of the record may differ.
    checks.check(bitmap.sameOutside(bitmapBefore, {}),
                 "the saved bitmap is as before, viewPerspective "
                 "included (now " +
                     std::to_string(bitmap.getSigned32(bitmapField::viewPerspective)) + ")");
    checks.check(trip.image.pixels == pixelsBefore, "the saved pixels are unchanged");
}

void checkInfo(HostCalls& host, Checks& checks, const RoundTrip& trip, int32_t format,
               const char* name) {
    HostRecord fileInfo(fileInfoField::size);
    HostRecord infoBefore = fileInfo;
    // After a failed fltInfo the fields hold no answer, and comparing them would only add
    // misleading failures.
    if (!checks.equal(host.fltInfoOnFile(name, fileInfo), resultSuccess, "fltInfo")) return;
    const TestImage& image = trip.image;
    checks.equal(fileInfo.getSigned32(fileInfoField::format), format, "FileInfo.format");
    checks.equalText(fileInfo.text(fileInfoField::name), formatName(format), "FileInfo.name");
    checks.equal(fileInfo.getSigned32(fileInfoField::width), image.width, "FileInfo.width");
    checks.equal(fileInfo.getSigned32(fileInfoField::height), image.height, "FileInfo.height");
    checks.equal(fileInfo.getSigned32(fileInfoField::bitsPerPixel), 1, "FileInfo.bitsPerPixel");
    // The cast comes before the multiplication, so the product is computed in 64 bits and cannot
    // overflow int32_t.
    checks.equal(fileInfo.get32(fileInfoField::imageBytes),
                 static_cast<int64_t>(strideOf(image.width)) * image.height, "FileInfo.imageBytes");
    // The trip keeps separate values for saving and loading, since the perspective read back need
    // not be the one that was saved.
    checks.equal(fileInfo.getSigned32(fileInfoField::viewPerspective), trip.loadedViewPerspective,
                 "FileInfo.viewPerspective");
    checks.equal(fileInfo.getSigned32(fileInfoField::zeroAt64), 0, "FileInfo byte 64");
    checks.equal(fileInfo.getSigned32(fileInfoField::xResolution), trip.resolution,
                 "FileInfo.xResolution");
    checks.equal(fileInfo.getSigned32(fileInfoField::yResolution), trip.resolution,
                 "FileInfo.yResolution");
    using F = ByteRange;
    // The ranges name the parts fltInfo may change; everything else must match the snapshot. If
    // the filter is to fill another field, its bytes have to be added here.
    checks.check(fileInfo.sameOutside(infoBefore, {F{0, 4}, F{20, 32}, F{36, 68}, F{76, 84}}),
                 "fltInfo writes only the fields of FileInfo");
}

void checkLoad(HostCalls& host, Checks& checks, const RoundTrip& trip, const char* name) {
    HostRecord bitmap = makeEmptyBitmap();
    HostRecord fileInfo(fileInfoField::size);
    // Taken before the load so that the check below can tell the filter's writes from what
    // makeEmptyBitmap put there.
    HostRecord bitmapBefore = bitmap;
    int32_t result = host.fltLoad(name, bitmap, fileInfo);
    const TestImage& image = trip.image;
    if (checks.equal(result, resultSuccess, "fltLoad")) {
        checks.equal(bitmap.getSigned32(bitmapField::width), image.width, "Bitmap.width");
        checks.equal(bitmap.getSigned32(bitmapField::height), image.height, "Bitmap.height");
        checks.equal(bitmap.getSigned32(bitmapField::resolution), trip.resolution,
                     "Bitmap.resolution");
        checks.equal(bitmap.getSigned32(bitmapField::viewPerspective), trip.loadedViewPerspective,
                     "Bitmap.viewPerspective");
        using F = ByteRange;
        checks.check(bitmap.sameOutside(bitmapBefore, {F{8, 32}, F{44, 48}, F{68, 72}}),
                     "the load writes only the bitmap's own fields");
        auto* pixels = static_cast<const uint8_t*>(bitmap.getPointer(bitmapField::pixels));
        int32_t stride = bitmap.getSigned32(bitmapField::stride);
        // A stride larger than needed is accepted, since comparePixels is given the actual one.
        // Width and height were reported above; here they only keep a bitmap of the wrong size out
        // of the comparison.
        if (checks.check(pixels != nullptr && stride >= strideOf(image.width),
                         "the bitmap has pixel rows") &&
            bitmap.getSigned32(bitmapField::width) == image.width &&
            bitmap.getSigned32(bitmapField::height) == image.height) {
            PixelDifference difference = comparePixels(image, pixels, stride);
            checks.check(difference.x < 0, "pixels come back exactly; first difference at " +
                                               std::to_string(difference.x) + ", " +
                                               std::to_string(difference.y));
        }
    }
    // Runs after a failed load as well, so in both cases the record must end up without a pixel
    // pointer.
    host.releaseBitmap(bitmap);
    checks.check(bitmap.getPointer(bitmapField::pixels) == nullptr, "bitmapRelease clears rows");
}

}  // namespace

// Removing an old file first means that a save which writes nothing cannot pass by way of a
// leftover. The name must not be in use by another thread, as the file is overwritten and deleted
// here.
void checkRoundTrip(HostCalls& host, Checks& checks, RoundTrip& trip, int32_t format,
                    const std::string& name) {
    removeIfPresent(name.c_str());
    checkSave(host, checks, trip, format, name.c_str());
    checkInfo(host, checks, trip, format, name.c_str());
    checkLoad(host, checks, trip, name.c_str());
    checks.check(deleteFile(name.c_str()), "the filter closed the file");
}

void runRoundTripCases(HostCalls& host, Checks& checks, int32_t format) {
    for (RoundTrip& trip : roundTripsFor(format)) {
        const TestImage& image = trip.image;
        checks.beginCase("format " + std::to_string(format) + ": " + image.name + " " +
                         std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " saves, identifies and loads back");
        // Format and image name are both part of the file name, which keeps the trips of different
        // formats apart.
        checkRoundTrip(host, checks, trip, format,
                       "trip-" + std::to_string(format) + "-" + image.name + ".img");
        checks.endCase();
    }
}

void runViewPerspectiveCases(HostCalls& host, Checks& checks, int32_t format) {
    TestImage image = makeDrawing(700, 600);
    std::string name = "refused-" + std::to_string(format) + ".img";

    checks.beginCase("format " + std::to_string(format) +
                     ": viewPerspective 6 is refused and kept");
    HostRecord upright = makeSaveBitmap(image, 6, 300);
    // This refusal must give exactly -13, while the case without pixel rows below accepts any
    // result under 1.
    checks.equal(host.fltSave(name.c_str(), upright, format, 1), resultNotSupported, "fltSave");
    checks.equal(upright.getSigned32(bitmapField::viewPerspective), 6, "Bitmap.viewPerspective");
    checks.check(!fileExists(name.c_str()), "the refused save created no file");
    checks.endCase();

    checks.beginCase("format " + std::to_string(format) +
                     ": viewPerspective is kept when a bitmap without pixel rows is refused");
    // Perspective 5 is set along with the null pixels, so a value changed during the attempt and
    // not put back would show after the failure.
    HostRecord noPixels = makeSaveBitmap(image, 5, 300);
    noPixels.putPointer(bitmapField::pixels, nullptr);
    int32_t result = host.fltSave(name.c_str(), noPixels, format, 1);
    checks.check(result < 1,
                 "fltSave of a bitmap without pixel rows fails, gave " + std::to_string(result));
    checks.equal(noPixels.getSigned32(bitmapField::viewPerspective), 5, "Bitmap.viewPerspective");
    checks.check(!fileExists(name.c_str()), "the refused save created no file");
    checks.endCase();
}
