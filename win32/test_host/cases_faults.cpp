// Faults of earlier versions, each tried as a host meets it: refused saves that destroyed an
// existing file, tile saves whose leftovers loaded, descriptions that disagreed with the load
// or claimed sizes no host can use, a FileInfo that showed the previous bitmap's orientation,
// and documents and tile files of layouts that loaded wrongly or not at all.
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"

namespace {

// Success is 1 and the refusals are negative; the tables below expect one exact code, so a refusal
// for the wrong reason fails too.
constexpr int32_t resultSuccess = 1, resultBadFormat = -9, resultNotSupported = -13,
                  resultUnknownFormat = -16, resultBadBitsPerPixel = -27, uncodableBitmap = -105;

// One request that fltSave must turn down, with the code it must give. Width and height are only
// written into the bitmap record: the pixels behind it stay those of a 64 x 16 drawing, so the
// filter has to refuse before it reads rows by the claimed size.
struct RefusedSave {
    const char* what;
    int32_t format;
    int32_t bitsPerPixel;
    int32_t viewPerspective;
    int32_t width;
    int32_t height;
    // Replaces the pointer to the pixels by null.
    bool noPixels;
    int32_t result;
};

// Each row departs from an acceptable save in a single value, so the expected code can be traced
// to it. A zero width and a zero height have different codes here: the width is refused as not
// supported, the height as a bitmap that cannot be coded.
const RefusedSave refusedSaves[] = {
    {"format 70", 70, 1, 0, 64, 16, false, resultUnknownFormat},
    {"8 bits per pixel", 129, 8, 0, 64, 16, false, resultBadBitsPerPixel},
    {"viewPerspective 6, format 50", 50, 1, 6, 64, 16, false, resultNotSupported},
    {"viewPerspective 6, format 130", 130, 1, 6, 64, 16, false, resultNotSupported},
    {"width 100000, format 50", 50, 1, 0, 100000, 16, false, resultNotSupported},
    {"width 70000, format 129", 129, 1, 0, 70000, 16, false, resultNotSupported},
    {"width 0, format 129", 129, 1, 0, 0, 16, false, resultNotSupported},
    {"height 0, format 50", 50, 1, 0, 64, 0, false, uncodableBitmap},
    {"no pixel rows, format 129", 129, 1, 0, 64, 16, true, uncodableBitmap},
    {"no pixel rows, format 130", 130, 1, 0, 64, 16, true, uncodableBitmap},
};

// Tries each refused save twice: over an existing file, which must survive, and then with no file
// of that name, which must not appear. A filter that opened its output before checking the request
// would fail one half or the other.
void refusedSavesKeepTheFile(HostCalls& host, Checks& checks) {
    TestImage image = makeDrawing(64, 16);
    const char* name = "existing.img";
    // A known filling, so that truncation, a partial overwrite and a replaced file all show in the
    // comparison.
    const std::vector<uint8_t> existing(5000, 0x7E);
    for (const RefusedSave& c : refusedSaves) {
        checks.beginCase(std::string("a refused save (") + c.what +
                         ") leaves an existing file as it was and creates none");
        HostRecord bitmap = makeSaveBitmap(image, c.viewPerspective, 300);
        // Set after makeSaveBitmap, which has already laid out the record for the real image.
        bitmap.put32(bitmapField::width, static_cast<uint32_t>(c.width));
        bitmap.put32(bitmapField::height, static_cast<uint32_t>(c.height));
        if (c.noPixels) bitmap.putPointer(bitmapField::pixels, nullptr);
        writeWholeFile(name, existing);
        checks.equal(host.fltSave(name, bitmap, c.format, c.bitsPerPixel), c.result, "fltSave");
        checks.check(readWholeFile(name) == existing, "the existing file keeps every byte");
        // This deletion is a check and a preparation at once: the second save needs the name to be
        // free.
        checks.check(deleteFile(name), "the existing file is not held open");
        checks.equal(host.fltSave(name, bitmap, c.format, c.bitsPerPixel), c.result, "fltSave");
        checks.check(!fileExists(name), "no file is created");
        checks.endCase();
    }
}

// A Type 1 file saved upright, its rpelcnt record (record 9) replaced.
std::vector<uint8_t> type1WithPixelCount(HostCalls& host, Checks& checks, const std::string& text) {
    TestImage image = makeDrawing(64, 16);
    HostRecord bitmap = makeSaveBitmap(image, 0, 300);
    const char* name = "count.cal";
    checks.equal(host.fltSave(name, bitmap, 50, 1), resultSuccess, "fltSave");
    std::vector<uint8_t> bytes = readWholeFile(name);
    deleteFile(name);
    // A failed save leaves fewer bytes than the text header of 2048; the edit below would run past
    // their end.
    if (bytes.size() < 2048) return bytes;
    // Records are 128 bytes long, so record 9 begins at 8 * 128 = 1024 and ends before 1152.
    // Blanking it first removes the rest of a longer old value; the new text may have at most 128
    // characters.
    std::fill(bytes.begin() + 1024, bytes.begin() + 1152, ' ');
    std::copy(text.begin(), text.end(), bytes.begin() + 1024);
    return bytes;
}

void unusableSizesAreRefused(HostCalls& host, Checks& checks) {
    struct Case {
        const char* record;
        int32_t result;
    };
    // The four sizes fail in different ways: "2x50" is not a number, a width of 0 describes no
    // image, the figid text takes the place of the count so that no rpelcnt record remains, and
    // 200000 by 200000 is well formed but too large, which is why it alone expects another code.
    for (const Case& c :
         {Case{"rpelcnt: 2x50,3300", resultBadFormat}, Case{"rpelcnt: 0,100", resultBadFormat},
          Case{"figid: NONE", resultBadFormat},
          Case{"rpelcnt: 200000,200000", resultNotSupported}}) {
        checks.beginCase(std::string("fltInfo refuses the size of \"") + c.record + "\"");
        const char* name = "size.cal";
        // The helper saves under a name of its own and removes that file, so the two do not
        // collide; a failure of its save counts in the case begun here.
        writeWholeFile(name, type1WithPixelCount(host, checks, c.record));
        HostRecord fileInfo(fileInfoField::size);
        HostRecord before = fileInfo;
        checks.equal(host.fltInfoOnFile(name, fileInfo), c.result, "fltInfo");
        checks.check(fileInfo.sameOutside(before, {}), "the FileInfo keeps every byte");
        checks.check(deleteFile(name), "the file was closed");
        checks.endCase();
    }
}

void type1LoadDescribesTheFile(HostCalls& host, Checks& checks) {
    checks.beginCase("a Type 1 load into a reused bitmap gives FileInfo the file's orientation");
    TestImage image = makeDrawing(64, 16);
    HostRecord saveBitmap = makeSaveBitmap(image, 5, 300);
    const char* name = "turned.cal";
    checks.equal(host.fltSave(name, saveBitmap, 50, 1), resultSuccess, "fltSave");
    HostRecord bitmap = makeEmptyBitmap();
    // The stale 3 differs from the 5 in the file and from 0, so the checks below can tell a value
    // carried over from one that was read or merely cleared.
    bitmap.put32(bitmapField::viewPerspective, 3);  // left from the previous image
    // No fltInfo comes before the load, so the orientation checked in this record must have been
    // put there by fltLoad itself.
    HostRecord fileInfo(fileInfoField::size);
    checks.equal(host.fltLoad(name, bitmap, fileInfo), resultSuccess, "fltLoad");
    checks.equal(fileInfo.getSigned32(fileInfoField::viewPerspective), 5,
                 "FileInfo.viewPerspective");
    checks.equal(bitmap.getSigned32(bitmapField::viewPerspective), 5, "Bitmap.viewPerspective");
    host.releaseBitmap(bitmap);
    checks.check(deleteFile(name), "the file was closed");
    checks.endCase();
}

void tileFileWithoutMarkAgrees(HostCalls& host, Checks& checks) {
    checks.beginCase("a tile file without the orientation mark is described as it loads: 8");
    TestImage image = makeDrawing(600, 520);
    HostRecord saveBitmap = makeSaveBitmap(image, 0, 300);
    const char* name = "nomark.g4";
    checks.equal(host.fltSave(name, saveBitmap, 129, 1), resultSuccess, "fltSave");
    std::vector<uint8_t> bytes = readWholeFile(name);
    // The size check keeps the index below within the bytes when the save has failed.
    if (checks.check(bytes.size() > 41, "the file was saved")) {
        // Only this byte changes; the tiles and the sizes stay as saved. The image was saved with
        // viewPerspective 0, so an 8 from both calls shows that each draws the same conclusion
        // from the missing mark.
        bytes[33] = 0x01;  // bytes 30 to 33: 68 45 00 01
        writeWholeFile(name, bytes);
    }
    HostRecord fileInfo(fileInfoField::size);
    checks.equal(host.fltInfoOnFile(name, fileInfo), resultSuccess, "fltInfo");
    checks.equal(fileInfo.getSigned32(fileInfoField::viewPerspective), 8,
                 "FileInfo.viewPerspective");
    HostRecord bitmap = makeEmptyBitmap();
    checks.equal(host.fltLoad(name, bitmap, fileInfo), resultSuccess, "fltLoad");
    checks.equal(bitmap.getSigned32(bitmapField::viewPerspective), 8, "Bitmap.viewPerspective");
    host.releaseBitmap(bitmap);
    checks.check(deleteFile(name), "the file was closed");
    checks.endCase();
}

// Sizes whose bytes hold 80 02 or 80 04 (32772 is 00 00 80 04), which the scan of a document
// alone once read as a second size.
void documentsAloneOfAnySizeLoad(HostCalls& host, Checks& checks) {
    // As four bytes, 32770 is 00 00 80 02, 98306 is 00 01 80 02 and 98308 is 00 01 80 04; 32768,
    // 00 00 80 00, is the neighbour that holds neither pair.
    for (int32_t size : {32768, 32770, 32772, 98306, 98308}) {
        // Each size is tried as the width and as the height, because both are stored in the
        // document; the other side is 3 pixels, which keeps even the longest image small.
        for (bool wide : {true, false}) {
            // The seed depends on the size alone, so a failing case can be repeated with the same
            // pixels.
            TestImage image = makeNoise(wide ? size : 3, wide ? 3 : size, 77u + size);
            checks.beginCase("a document alone of " + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + " loads");
            HostRecord saveBitmap = makeSaveBitmap(image, 0, 300);
            const char* name = "alone.ct2";
            checks.equal(host.fltSave(name, saveBitmap, 130, 1), resultSuccess, "fltSave");
            std::vector<uint8_t> bytes = readWholeFile(name);
            if (checks.check(bytes.size() > 2048, "the file was saved")) {
                // Dropping the 2048 bytes of the text header leaves the binary document as the
                // whole file.
                writeWholeFile(name, std::vector<uint8_t>(bytes.begin() + 2048, bytes.end()));
            }
            HostRecord fileInfo(fileInfoField::size);
            checks.equal(host.fltInfoOnFile(name, fileInfo), resultSuccess, "fltInfo");
            checks.equal(fileInfo.getSigned32(fileInfoField::width), image.width, "FileInfo.width");
            checks.equal(fileInfo.getSigned32(fileInfoField::height), image.height,
                         "FileInfo.height");
            HostRecord bitmap = makeEmptyBitmap();
            // The pixels are compared only once the load has succeeded and both sizes agree;
            // otherwise the pointer or the bounds of the comparison would mean nothing.
            if (checks.equal(host.fltLoad(name, bitmap, fileInfo), resultSuccess, "fltLoad") &&
                checks.equal(bitmap.getSigned32(bitmapField::width), image.width, "width") &&
                checks.equal(bitmap.getSigned32(bitmapField::height), image.height, "height")) {
                auto* pixels = static_cast<const uint8_t*>(bitmap.getPointer(bitmapField::pixels));
                // The stride comes from the loaded bitmap, since rows may be padded beyond their
                // pixels. A negative x in the result stands for no difference.
                PixelDifference difference =
                    comparePixels(image, pixels, bitmap.getSigned32(bitmapField::stride));
                checks.check(difference.x < 0, "every pixel comes back");
            }
            host.releaseBitmap(bitmap);
            checks.check(deleteFile(name), "the file was closed");
            checks.endCase();
        }
    }
}

// A tile save that the codec fails (rows too short for the width, which only the codec sees)
// leaves a file that must not load as a blank page; nor may a saved file cut in its header or
// tables.
void tileSaveLeftoversNeverLoad(HostCalls& host, Checks& checks) {
    checks.beginCase("the leftover of a failed tile save does not load");
    TestImage image = makeNoise(2048, 1100, 5);
    HostRecord shortRows = makeSaveBitmap(image, 0, 300);
    // A row of 2048 pixels needs 256 bytes; 4 bytes hold just 32 pixels. Unlike the refused saves
    // above, this one fails after the file has been created.
    shortRows.put32(bitmapField::stride, 4);
    const char* name = "failed.g4";
    int32_t saved = host.fltSave(name, shortRows, 129, 1);
    // Any code below 1 will do, as this case is about the file left behind and not about the
    // reason.
    checks.check(saved < 1, "the codec refuses the rows, gave " + std::to_string(saved));
    // If this stops holding, because a failed save begins to remove its file, the load below is
    // skipped and the case fails here.
    if (checks.check(fileExists(name), "the failed save left its file")) {
        HostRecord fileInfo(fileInfoField::size);
        HostRecord bitmap = makeEmptyBitmap();
        int32_t loaded = host.fltLoad(name, bitmap, fileInfo);
        checks.check(loaded != resultSuccess, "fltLoad fails, gave " + std::to_string(loaded));
        host.releaseBitmap(bitmap);
        checks.check(deleteFile(name), "the file was closed");
    }
    checks.endCase();

    checks.beginCase("a tile file cut at any byte of its header and tables does not load");
    HostRecord whole = makeSaveBitmap(image, 0, 300);
    checks.equal(host.fltSave(name, whole, 129, 1), resultSuccess, "fltSave");
    const std::vector<uint8_t> bytes = readWholeFile(name);
    // The header takes 128 bytes. 2048 x 1100 pixels in tiles of 512 x 512 make 4 columns and 3
    // rows, so the tables have 12 entries for the tiles and 6 more, of 4 bytes each: 128 + 4 * 18
    // = 200.
    const std::size_t dataOffset = 128 + 4 * (4 * 3 + 6);
    // Runs from an empty file to one of 200 bytes, which has its header and tables complete but no
    // coded data. The second condition keeps the copy within the bytes when the save has failed.
    for (std::size_t cut = 0; cut <= dataOffset && cut < bytes.size(); ++cut) {
        writeWholeFile(name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        HostRecord fileInfo(fileInfoField::size);
        HostRecord bitmap = makeEmptyBitmap();
        int32_t loaded = host.fltLoad(name, bitmap, fileInfo);
        checks.check(loaded != resultSuccess,
                     "fltLoad of the file cut at " + std::to_string(cut) + " fails");
        host.releaseBitmap(bitmap);
    }
    // Checked once for all the loads above: a handle left open by any of them would still block
    // this deletion.
    checks.check(deleteFile(name), "the file was closed");
    checks.endCase();
}

// Tile files whose saver recorded the width rounded down to whole bytes but laid out the tiles
// for the true width load with every pixel in its place.
void roundedDownWidthsLoad(HostCalls& host, Checks& checks) {
    // Rounded down to whole bytes, these widths become 1024, 1024, 1536, 2048 and 512, each a
    // multiple of the tile width. The recorded width thus implies one tile column fewer than the
    // file holds, and a loader that trusted it would assign tiles to the wrong places.
    for (int32_t width : {1025, 1031, 1537, 2049, 517}) {
        checks.beginCase("a tile file recording " + std::to_string(width) +
                         " pixels rounded down loads every column");
        TestImage image = makeDrawing(width, 530);
        HostRecord saveBitmap = makeSaveBitmap(image, 0, 300);
        const char* name = "rounded.g4";
        checks.equal(host.fltSave(name, saveBitmap, 129, 1), resultSuccess, "fltSave");
        std::vector<uint8_t> bytes = readWholeFile(name);
        if (checks.check(bytes.size() > 41, "the file was saved")) {
            // The width is stored in bytes, low byte first: 1025 / 8 = 128 gives 80 00, and 2049 /
            // 8 = 256 gives 00 01.
            bytes[6] = static_cast<uint8_t>(width / 8);
            bytes[7] = static_cast<uint8_t>((width / 8) >> 8);
            writeWholeFile(name, bytes);
        }
        // The lost bits cannot be recovered, so the filter is expected to report the width rounded
        // up to whole bytes: 1025 becomes 1032 and 517 becomes 520. The description and the load
        // must agree on it.
        const int32_t loadedWidth = (width + 7) / 8 * 8;
        HostRecord fileInfo(fileInfoField::size);
        checks.equal(host.fltInfoOnFile(name, fileInfo), resultSuccess, "fltInfo");
        checks.equal(fileInfo.getSigned32(fileInfoField::width), loadedWidth, "FileInfo.width");
        HostRecord bitmap = makeEmptyBitmap();
        if (checks.equal(host.fltLoad(name, bitmap, fileInfo), resultSuccess, "fltLoad") &&
            checks.equal(bitmap.getSigned32(bitmapField::width), loadedWidth, "Bitmap.width")) {
            auto* pixels = static_cast<const uint8_t*>(bitmap.getPointer(bitmapField::pixels));
            PixelDifference difference =
                comparePixels(image, pixels, bitmap.getSigned32(bitmapField::stride));
            // The position of the first difference goes into the message: an x at a tile edge
            // points to misplaced tiles.
            checks.check(difference.x < 0, "every pixel in its place; first difference at " +
                                               std::to_string(difference.x) + ", " +
                                               std::to_string(difference.y));
        }
        host.releaseBitmap(bitmap);
        checks.check(deleteFile(name), "the file was closed");
        checks.endCase();
    }
}

}  // namespace

// The groups share just the host and the checks, and each removes the files it wrote, so one can
// be run or left out without the others.
void runMendedFaultCases(HostCalls& host, Checks& checks) {
    refusedSavesKeepTheFile(host, checks);
    unusableSizesAreRefused(host, checks);
    type1LoadDescribesTheFile(host, checks);
    tileFileWithoutMarkAgrees(host, checks);
    documentsAloneOfAnySizeLoad(host, checks);
    tileSaveLeftoversNeverLoad(host, checks);
    roundedDownWidthsLoad(host, checks);
}
