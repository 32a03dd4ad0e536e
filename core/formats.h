// The core: the three formats identified, loaded and saved on a file service handle, behind the
// filter's entry points and the public API alike. The handle may be a host's file or, inside
// the library, a stream bound to one call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cals/cals_descriptive_records.h"
#include "host/records.h"
#include "host/result_codes.h"

namespace cals {

using TextRecord = std::pair<std::string, std::string>;  // keyword, value

// Identifies the file from its start and describes it into `info`; a failed description leaves
// `info` as it was. `textHeader`, when given, says whether the file begins with CALS records.
ResultCode describeFile(int32_t file, FileInfo* info, bool* textHeader = nullptr);

// Identifies the file from its current position and loads it into the request's bitmap.
ResultCode loadFile(int32_t file, LoadRequest* request, bool* textHeader = nullptr);

// Saves the request's bitmap in its format into an empty file; `records` (may be null) go into
// a CALS header.
ResultCode saveFile(int32_t file, SaveRequest* request,
                    const CalsDescriptiveRecords* records = nullptr);

// The text records of the CALS header at the file's start, as the file holds them.
ResultCode readTextRecords(int32_t file, std::vector<TextRecord>* records);

}  // namespace cals
