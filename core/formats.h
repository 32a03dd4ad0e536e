// The three formats on a file service handle: identification, loading, saving. The handle may
// be bound to a call's stream (core/stream_handles.h) or be a file of the system.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cals/cals_descriptive_records.h"
#include "host/records.h"

namespace cals {

using TextRecord = std::pair<std::string, std::string>;  // keyword, value

// What a file is, as fltInfo tells it; `textHeader` says whether it begins with CALS records.
struct Identity {
    FileInfo info;
    bool textHeader;
};

int32_t identifyHandle(int32_t file, Identity* identity);

// Loads the file into `bitmap` (pixels from bitmapAllocate); `identity` is filled too.
int32_t loadHandle(int32_t file, Bitmap* bitmap, Identity* identity, int32_t threads);

// The text records of the CALS header at the file's start, as the file holds them.
int32_t readTextRecords(int32_t file, std::vector<TextRecord>* records);

// Saves `bitmap` in `format` into an empty file; `records` (may be null) go into a CALS header.
int32_t saveHandle(int32_t file, Bitmap* bitmap, int32_t format, int32_t threads,
                   const CalsDescriptiveRecords* records);

}  // namespace cals
