// The core: the three formats identified and located over a byte stream, and saved, behind the
// filter's entry points and the public API alike. Locating reads the headers and tables and
// finds the coded data; decoding it is the next step, the host's codec service's behind the
// entry points, the library's own codec behind the public API.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cals/cals_descriptive_records.h"
#include "host/coded_piece.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "host/save_coder.h"
#include "io/byte_stream.h"
#include "oda/oda_walk_observer.h"

namespace cals {

using TextRecord = std::pair<std::string, std::string>;  // keyword, value

// What a file is and where its code lies, as a locate step finds it.
struct CodedLayout {
    int32_t format = 0;       // 50, 130 or 129
    bool textHeader = false;  // the file begins with CALS records
    // Size, resolution and orientation bits; dataOffset: where the stream or the tile area
    // begins.
    StreamDescriptor descriptor{};
    bool tiled = false;
    std::vector<CodedPiece> pieces;  // tiled: every tile, across then down
    // The file as fltInfo describes it, when `description` is 1; a size that no host can use
    // is no reason not to locate the code.
    FileInfo info{};
    ResultCode description = resultSuccess;
};

// Identifies the file from its start and describes it into `info`; a failed description leaves
// `info` as it was. `textHeader`, when given, says whether the file begins with CALS records.
ResultCode describeFile(ByteStream& in, FileInfo* info, bool* textHeader = nullptr);

// Identifies the file from the stream's position and finds its coded data. A Type 1 stream
// runs from dataOffset to the end of the file; its one piece is left to the caller, who knows
// the file's size. The observer, when given, is told what the walk over an ODA document passes
// and where it refuses; a load gives none.
ResultCode locateFile(ByteStream& in, CodedLayout* layout, OdaWalkObserver* observer = nullptr);

// Saves the request's bitmap in its format into an empty stream, the coder doing the Group 4
// work; `records` (may be null) go into a CALS header.
ResultCode saveFile(ByteStream& out, SaveCoder& coder, SaveRequest* request,
                    const CalsDescriptiveRecords* records = nullptr);

// The text records of the CALS header at the file's start, as the file holds them.
ResultCode readTextRecords(ByteStream& in, std::vector<TextRecord>* records);

// The same records from the header's 2048 bytes in memory.
void splitTextRecords(const char* header, std::vector<TextRecord>* records);

}  // namespace cals
