// The filter's entry points and the file service called as the host calls them, with records
// built byte by byte. Every call checks its calling convention and that the filter left the
// request record itself alone.
#pragma once

#include <cstdint>

#include "checks.h"
#include "filter_module.h"
#include "host_records.h"
#include "test_images.h"

// Open flags and modes of the host's file service.
constexpr int32_t openForLoad = 0x8000, modeForLoad = 0x100;
constexpr int32_t openForSave = 0x8302, modeForSave = 0x80;

class HostCalls {
  public:
    HostCalls(const FilterModule& filter, Checks& checks) : filter_(filter), checks_(checks) {}

    int32_t fltInfo(int32_t file, HostRecord& fileInfo);
    // fltInfo on a file that this host opens and closes for it.
    int32_t fltInfoOnFile(const char* name, HostRecord& fileInfo);
    int32_t fltLoad(const char* name, HostRecord& bitmap, HostRecord& fileInfo);
    int32_t fltSave(const char* name, HostRecord& bitmap, int32_t format, int32_t bitsPerPixel);

    int32_t fileOpen(const char* name, int32_t flags, int32_t mode);
    void fileClose(int32_t file);
    int32_t fileRead(int32_t file, void* buffer, int32_t count);
    int32_t fileWrite(int32_t file, const void* buffer, int32_t count);
    int32_t fileSeek(int32_t file, int32_t offset, int32_t origin);

    // Frees the pixel rows that a load allocated in `bitmap`.
    void releaseBitmap(HostRecord& bitmap);

  private:
    int32_t callEntry(const void* entry, HostRecord& request, const char* name);
    int32_t callCallerCleans(const void* entry, std::initializer_list<uint32_t> arguments,
                             const char* name);

    const FilterModule& filter_;
    Checks& checks_;
};

// A bitmap record over the image's own pixel rows, as a host hands it to fltSave.
HostRecord makeSaveBitmap(TestImage& image, int32_t viewPerspective, int32_t resolution);
