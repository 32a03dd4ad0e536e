/*
 * Loads files that another build saved and compares them with PBM images of the same pictures.
 * readManifest supplies the file pairs, and checkPeerFile decodes the PBM first, then holds the
 * answers of fltInfo and fltLoad against it. Each listed file is a case of its own, so one failure
 * does not hide the others.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"

namespace {

struct PeerFile {
    std::string file;
    std::string pbm;
    int32_t format;
};

std::vector<PeerFile> readManifest(const char* name) {
    std::vector<PeerFile> files;
    std::FILE* manifest = std::fopen(name, "rb");
    if (manifest == nullptr) return files;
    char file[512], pbm[512];
    int format = 0;
    // 511 characters plus the terminator fill a buffer. Fields are split at white space, so names
    // cannot contain blanks, and reading stops at the first entry without all three fields.
    while (std::fscanf(manifest, "%511s %511s %d", file, pbm, &format) == 3) {
        files.push_back({file, pbm, format});
    }
    std::fclose(manifest);
    return files;
}

// The Group 4 tile file keeps the width in whole bytes: the image may come back wider, with
// white columns on the right.
int32_t expectedWidth(int32_t format, int32_t width) {
    // Integer division rounds up to a multiple of 8: 700 becomes 707 / 8 * 8 = 704, while 704
    // stays 704.
    return format == 129 ? (width + 7) / 8 * 8 : width;
}

void checkPeerFile(HostCalls& host, Checks& checks, const PeerFile& peer) {
    TestImage image;
    if (!checks.check(decodePbm(readWholeFile(peer.pbm.c_str()), image), "reading " + peer.pbm)) {
        return;
    }
    int32_t width = expectedWidth(peer.format, image.width);
    HostRecord fileInfo(fileInfoField::size);
    if (checks.equal(host.fltInfoOnFile(peer.file.c_str(), fileInfo), 1, "fltInfo")) {
        checks.equal(fileInfo.getSigned32(fileInfoField::format), peer.format, "FileInfo.format");
        checks.equal(fileInfo.getSigned32(fileInfoField::width), width, "FileInfo.width");
        checks.equal(fileInfo.getSigned32(fileInfoField::height), image.height, "FileInfo.height");
    }
    HostRecord bitmap = makeEmptyBitmap();
    // The pixel comparison runs only when load, width and height are all right, because the
    // expected image is built with those dimensions.
    if (checks.equal(host.fltLoad(peer.file.c_str(), bitmap, fileInfo), 1, "fltLoad") &&
        checks.equal(bitmap.getSigned32(bitmapField::width), width, "Bitmap.width") &&
        checks.equal(bitmap.getSigned32(bitmapField::height), image.height, "Bitmap.height")) {
        // The native reading, widened with white columns where the format adds them.
        TestImage expected = makeBlankImage(image.name, width, image.height);
        // Copied pixel by pixel because the two widths can differ; columns from image.width up to
        // width stay blank.
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                if (image.black(x, y)) expected.setBlack(x, y);
            }
        }
        auto* pixels = static_cast<const uint8_t*>(bitmap.getPointer(bitmapField::pixels));
        PixelDifference difference =
            comparePixels(expected, pixels, bitmap.getSigned32(bitmapField::stride));
        checks.check(difference.x < 0,
                     "pixels as the native build reads them; first "
                     "difference at " +
                         std::to_string(difference.x) + ", " + std::to_string(difference.y));
    }
    // Reached after a failed load too, so releasing has to cope with a bitmap that is still empty.
    host.releaseBitmap(bitmap);
}

}  // namespace

void runPeerCases(HostCalls& host, Checks& checks, const char* manifestName) {
    std::vector<PeerFile> files = readManifest(manifestName);
    checks.beginCase(std::string("files saved by the native build are listed in ") + manifestName);
    // Without this check a missing or empty manifest would run no file cases and look like
    // success.
    checks.check(!files.empty(), "the manifest lists files");
    checks.endCase();
    for (const PeerFile& peer : files) {
        checks.beginCase("native file " + peer.file + " identifies and loads");
        checkPeerFile(host, checks, peer);
        checks.endCase();
    }
}
