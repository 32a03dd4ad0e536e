/*
 * Gives libtiff a set of callbacks that treat a TiffMemory as a file, with one shared position for
 * reading, writing and seeking. A non-null `read` pointer selects the read-only block; otherwise
 * the growing `written` buffer serves both directions. Errors and warnings go through one handler
 * into the same struct, which is also how a TIFF opened from a path reports them.
 */
#include "export/tiff_memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace cals::exports {

namespace {

// Longer messages are cut to 255 characters. The count rises even when the text repeats, so a
// caller can compare it before and after a call to learn whether libtiff complained.
int keepTiffMessage(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* memory = static_cast<TiffMemory*>(user);
    memory->message =
        std::string("libtiff: ") + (module ? module : "") + (module ? ": " : "") + text;
    ++memory->messageCount;
    // Nonzero tells libtiff the message is dealt with, so its global handler, which may print to
    // stderr, is not called.
    return 1;
}

TiffMemory& memoryOf(thandle_t handle) {
    return *static_cast<TiffMemory*>(handle);
}

uint64_t sizeOf(const TiffMemory& memory) {
    return memory.read != nullptr ? memory.readSize : memory.written.size();
}

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t size) {
    TiffMemory& memory = memoryOf(handle);
    const uint64_t total = sizeOf(memory);
    // A position at or past the end reads as end of file; this test also keeps the subtraction
    // below from wrapping.
    if (size <= 0 || memory.position >= total) return 0;
    const auto count = static_cast<std::size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(size), total - memory.position));
    const uint8_t* from = memory.read != nullptr ? memory.read : memory.written.data();
    std::memcpy(buffer, from + memory.position, count);
    memory.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeBytes(thandle_t handle, void* buffer, tmsize_t size) {
    TiffMemory& memory = memoryOf(handle);
    if (memory.read != nullptr || size < 0) return -1;
    const auto count = static_cast<std::size_t>(size);
    const uint64_t end = memory.position + count;
    if (end > std::numeric_limits<std::size_t>::max() / 2) return -1;
    try {
        // After a seek past the end, the resize fills the gap with zeros. Writing inside the
        // buffer overwrites in place and keeps its size.
        if (end > memory.written.size()) memory.written.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(memory.written.data() + memory.position, buffer, count);
    memory.position = end;
    return size;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    TiffMemory& memory = memoryOf(handle);
    uint64_t base = whence == SEEK_CUR ? memory.position : whence == SEEK_END ? sizeOf(memory) : 0;
    // The offset is unsigned, so a negative one arrives wrapped and the addition wraps it back:
    // 100 plus -20 gives 80.
    memory.position = base + offset;
    return memory.position;
}

int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOfHandle(thandle_t handle) {
    return sizeOf(memoryOf(handle));
}

// Returning 0 says that mapping is unavailable, so libtiff goes through readBytes.
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* openTiffInMemory(TiffMemory& memory, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffMessage, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, keepTiffMessage, &memory);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &memory, readBytes, writeBytes, seekTo,
                                   closeNothing, sizeOfHandle, mapNothing, unmapNothing, options);
    // The options can go at once: libtiff has taken the handlers into the TIFF by then. `memory`
    // itself must stay, as its address is the handle.
    TIFFOpenOptionsFree(options);
    return tiff;
}

TIFF* openTiffFile(const std::string& path, TiffMemory& messages) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffMessage, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, keepTiffMessage, &messages);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

}  // namespace cals::exports
