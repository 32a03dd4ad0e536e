/*
 * Turns the tests' calls into raw calls of the loaded entry points. The filter's three functions
 * take the address of a request record and go through callEntry, while the file service and
 * bitmapRelease take plain arguments and go through callCallerCleans. Both paths use callMeasured
 * and check the calling convention each time, so a wrong convention fails the case that is
 * running.
 */
#include "host_calls.h"

#include <string>

int32_t HostCalls::callEntry(const void* entry, HostRecord& request, const char* name) {
    // Only the request itself is compared. The records it points to may be changed by the call,
    // and callers such as checkSave check those themselves.
    HostRecord before = request;
    ConventionCall call = callMeasured(entry, {argument(request.address())});
    // One 32-bit pointer is pushed, so a stdcall function removes 4 bytes.
    checks_.equal(call.bytesRemoved, 4, std::string(name) + " removes its argument (stdcall)");
    checks_.check(request.sameOutside(before, {}), std::string(name) + " leaves its request alone");
    return call.result;
}

int32_t HostCalls::callCallerCleans(const void* entry, std::initializer_list<uint32_t> arguments,
                                    const char* name) {
    ConventionCall call = callMeasured(entry, arguments);
    checks_.equal(call.bytesRemoved, 0, std::string(name) + " leaves its arguments (cdecl)");
    return call.result;
}

int32_t HostCalls::fltInfo(int32_t file, HostRecord& fileInfo) {
    HostRecord request(infoRequestField::size);
    request.put32(infoRequestField::file, static_cast<uint32_t>(file));
    request.putPointer(infoRequestField::info, fileInfo.address());
    return callEntry(filter_.fltInfo, request, "fltInfo");
}

// fltInfo works on an open file, while fltLoad and fltSave take a name, so this opens and closes
// the file around the call. A failed open returns 0, which differs from the success value 1 that
// callers expect.
int32_t HostCalls::fltInfoOnFile(const char* name, HostRecord& fileInfo) {
    int32_t file = fileOpen(name, openForLoad, modeForLoad);
    if (!checks_.check(file >= 0, std::string("the file service opens ") + name)) return 0;
    int32_t result = fltInfo(file, fileInfo);
    fileClose(file);
    return result;
}

// The request holds addresses of the caller's name and records, not copies, so they must stay
// valid until the call returns.
int32_t HostCalls::fltLoad(const char* name, HostRecord& bitmap, HostRecord& fileInfo) {
    HostRecord request(loadRequestField::size);
    request.putPointer(loadRequestField::fileName, name);
    request.putPointer(loadRequestField::bitmap, bitmap.address());
    request.put32(loadRequestField::loadParam1, 0);
    request.put32(loadRequestField::loadParam2, 0);
    request.putPointer(loadRequestField::info, fileInfo.address());
    return callEntry(filter_.fltLoad, request, "fltLoad");
}

int32_t HostCalls::fltSave(const char* name, HostRecord& bitmap, int32_t format,
                           int32_t bitsPerPixel) {
    HostRecord request(saveRequestField::size);
    request.putPointer(saveRequestField::fileName, name);
    request.putPointer(saveRequestField::bitmap, bitmap.address());
    request.put32(saveRequestField::bitsPerPixel, static_cast<uint32_t>(bitsPerPixel));
    request.put32(saveRequestField::format, static_cast<uint32_t>(format));
    request.put32(saveRequestField::saveParam1, 0);
    request.put32(saveRequestField::saveParam2, 0);
    request.put32(saveRequestField::saveParam3, 0);
    return callEntry(filter_.fltSave, request, "fltSave");
}

int32_t HostCalls::fileOpen(const char* name, int32_t flags, int32_t mode) {
    return callCallerCleans(
        filter_.fileOpen,
        {argument(name), static_cast<uint32_t>(flags), static_cast<uint32_t>(mode)}, "fileOpen");
}

void HostCalls::fileClose(int32_t file) {
    callCallerCleans(filter_.fileClose, {static_cast<uint32_t>(file)}, "fileClose");
}

int32_t HostCalls::fileRead(int32_t file, void* buffer, int32_t count) {
    return callCallerCleans(
        filter_.fileRead,
        {static_cast<uint32_t>(file), argument(buffer), static_cast<uint32_t>(count)}, "fileRead");
}

int32_t HostCalls::fileWrite(int32_t file, const void* buffer, int32_t count) {
    return callCallerCleans(
        filter_.fileWrite,
        {static_cast<uint32_t>(file), argument(buffer), static_cast<uint32_t>(count)}, "fileWrite");
}

int32_t HostCalls::fileSeek(int32_t file, int32_t offset, int32_t origin) {
    // The casts keep the bits: an offset of -2 is passed as 0xFFFFFFFE, which is -2 again when
    // read as a signed 32-bit value.
    return callCallerCleans(
        filter_.fileSeek,
        {static_cast<uint32_t>(file), static_cast<uint32_t>(offset), static_cast<uint32_t>(origin)},
        "fileSeek");
}

void HostCalls::releaseBitmap(HostRecord& bitmap) {
    callCallerCleans(filter_.bitmapRelease, {argument(bitmap.address())}, "bitmapRelease");
}

// The record borrows the pixels of the image. The image must outlive it, and its pixel vector must
// not be resized in the meantime. Fields not set here keep what makeEmptyBitmap gave them.
HostRecord makeSaveBitmap(TestImage& image, int32_t viewPerspective, int32_t resolution) {
    HostRecord bitmap = makeEmptyBitmap();
    bitmap.put32(bitmapField::width, static_cast<uint32_t>(image.width));
    bitmap.put32(bitmapField::height, static_cast<uint32_t>(image.height));
    bitmap.put32(bitmapField::stride, static_cast<uint32_t>(image.stride));
    bitmap.putPointer(bitmapField::pixels, image.pixels.data());
    bitmap.put32(bitmapField::viewPerspective, static_cast<uint32_t>(viewPerspective));
    bitmap.put32(bitmapField::resolution, static_cast<uint32_t>(resolution));
    return bitmap;
}
