// The host's file service. Handles are 32-bit integers; reads and writes move the position.
// The filter and the codec service share handles and their positions.
#pragma once

#include <cstdint>

#include "host/calling_conventions.h"
#include "host/seek_origins.h"

// Open flags and permission modes, with the values of the C run-time's low-level open.
constexpr int32_t fileFlagBinary = 0x8000;
constexpr int32_t fileFlagTruncate = 0x200;
constexpr int32_t fileFlagCreate = 0x100;
constexpr int32_t fileFlagReadWrite = 0x2;
constexpr int32_t fileFlagsForLoad = fileFlagBinary;  // read only
constexpr int32_t fileFlagsForSave =
    fileFlagBinary | fileFlagTruncate | fileFlagCreate | fileFlagReadWrite;  // 0x8302
constexpr int32_t fileModeRead = 0x100;
constexpr int32_t fileModeWrite = 0x80;

extern "C" {
// A handle of 0 or more, or a negative value when the file cannot be opened or created.
int32_t CALS_CALLER_CLEANS fileOpen(const char* name, int32_t flags, int32_t mode);
int32_t CALS_CALLER_CLEANS fileClose(int32_t file);
// The number of bytes transferred; anything but count is a failure.
int32_t CALS_CALLER_CLEANS fileRead(int32_t file, void* buffer, int32_t count);
int32_t CALS_CALLER_CLEANS fileWrite(int32_t file, const void* buffer, int32_t count);
// The new position from the start of the file, or a negative value on failure.
int32_t CALS_CALLER_CLEANS fileSeek(int32_t file, int32_t offset, int32_t origin);
}
