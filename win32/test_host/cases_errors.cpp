/*
 * Drives the filter with requests it must refuse and with files it cannot open or read, and
 * compares the exact result code each time. Where it matters, the cases also check what a refusal
 * leaves behind: unchanged records, no new file, no open handle. Each case makes its own records
 * and uses its own file names, so their order is free.
 */
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"

namespace {

constexpr int32_t resultReadFailed = -7, resultNoFileName = -8, resultOpenFailed = -10,
                  resultUnknownFormat = -16, resultBadBitsPerPixel = -27;

void nullFileName(HostCalls& host, Checks& checks) {
    checks.beginCase("fltLoad refuses a null file name");
    HostRecord bitmap = makeEmptyBitmap();
    HostRecord fileInfo(fileInfoField::size);
    // Copies from before the call; the empty lists below exempt no field, so a change anywhere in
    // either record fails the case.
    HostRecord bitmapBefore = bitmap, infoBefore = fileInfo;
    checks.equal(host.fltLoad(nullptr, bitmap, fileInfo), resultNoFileName, "fltLoad");
    checks.check(bitmap.sameOutside(bitmapBefore, {}), "the bitmap is untouched");
    checks.check(fileInfo.sameOutside(infoBefore, {}), "the file information is untouched");
    checks.endCase();
}

void missingFile(HostCalls& host, Checks& checks) {
    checks.beginCase("fltLoad of a missing file fails to open it");
    const char* name = "missing.cal";
    // A file left by an earlier run would be opened and spoil the expected code.
    removeIfPresent(name);
    HostRecord bitmap = makeEmptyBitmap();
    HostRecord fileInfo(fileInfoField::size);
    checks.equal(host.fltLoad(name, bitmap, fileInfo), resultOpenFailed, "fltLoad");
    checks.endCase();
}

void refusedSaves(HostCalls& host, Checks& checks) {
    // The image itself is acceptable, so each refusal below comes from the one bad argument: the
    // depth 8 with format 50, then format 70 with depth 1.
    TestImage image = makeDrawing(64, 16);
    HostRecord bitmap = makeSaveBitmap(image, 0, 200);

    checks.beginCase("fltSave refuses 8 bits per pixel and creates no file");
    const char* deep = "deep.cal";
    removeIfPresent(deep);
    checks.equal(host.fltSave(deep, bitmap, 50, 8), resultBadBitsPerPixel, "fltSave");
    checks.check(!fileExists(deep), "no file was created");
    checks.endCase();

    checks.beginCase("fltSave refuses format 70 and creates no file");
    const char* unknown = "format70.cal";
    removeIfPresent(unknown);
    checks.equal(host.fltSave(unknown, bitmap, 70, 1), resultUnknownFormat, "fltSave");
    checks.check(!fileExists(unknown), "no file was created");
    checks.endCase();
}

void fortyByteFile(HostCalls& host, Checks& checks) {
    const char* name = "short40.cal";
    std::string text = "srcdocid: NONE                          ";
    checks.beginCase("a file of 40 bytes is too short to identify or load");
    // One byte short of the 41 that the filter reads first, although the text begins like a CALS
    // record.
    checks.check(writeWholeFile(name, std::vector<uint8_t>(text.begin(), text.begin() + 40)),
                 "the 40-byte file is written");

    HostRecord fileInfo(fileInfoField::size);
    HostRecord infoBefore = fileInfo;
    checks.equal(host.fltInfoOnFile(name, fileInfo), resultReadFailed, "fltInfo");
    checks.check(fileInfo.sameOutside(infoBefore, {}), "fltInfo left every byte of FileInfo");

    HostRecord bitmap = makeEmptyBitmap();
    checks.equal(host.fltLoad(name, bitmap, fileInfo), resultReadFailed, "fltLoad");
    checks.check(deleteFile(name), "fltLoad closed the file");
    checks.endCase();
}

}  // namespace

void runErrorCases(HostCalls& host, Checks& checks) {
    nullFileName(host, checks);
    missingFile(host, checks);
    refusedSaves(host, checks);
    fortyByteFile(host, checks);
}
