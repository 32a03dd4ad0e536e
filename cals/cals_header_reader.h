// The CALS text header: 16 records of 128 bytes at the start of a Type 1 or Type 2 file.
#pragma once

#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// The descriptor as every header read begins it: format 50, 1 bit per pixel, all else 0.
void resetCalsDescriptor(StreamDescriptor* descriptor);

// Reads records 1 to 11 from the file's start into the descriptor. The kind is written only
// when the header names its type.
ResultCode readCalsTextHeader(cals::ByteStream& in, StreamDescriptor* descriptor, CalsKind* kind);

// A Type 1 file's one Group 4 stream begins behind its 2048-byte header and runs to the end
// of the file.
void locateCalsStream(StreamDescriptor* descriptor);

// Where the reading of the text records stands: the record number (1 to 11) and whether a
// "notes" record has been read.
struct CalsRecordState {
    int32_t number;
    bool notesSeen;
};

// Reads one 128-byte record of a text header into the descriptor and the kind, as
// readCalsTextHeader does for each of records 1 to 11. Checks use it to tell exactly what the
// filter makes of a record.
ResultCode readCalsRecord(const char* record, CalsRecordState* state, StreamDescriptor* descriptor,
                          CalsKind* kind);
