// The format modules' reads and writes for tests that name their files by file service handle
// (the in-memory doubles, or our host's files): each call runs over a stream of that handle,
// and saves let the host's codec service do the Group 4 work, as fltSave does.
#pragma once

#include <cstdint>

#include "cals/cals_header_writer.h"
#include "dispatch/file_identification.h"
#include "filter/host_coder.h"
#include "g4tile/g4tile_header.h"
#include "g4tile/g4tile_saver.h"
#include "host/file_service_stream.h"
#include "oda/cals_tiled_saver.h"
#include "oda/oda_body_writer.h"
#include "oda/oda_profile_scan.h"

inline ResultCode readCalsHeader(int32_t file, StreamDescriptor* descriptor, CalsKind* kind) {
    FileServiceStream in(file);
    return readCalsHeader(in, descriptor, kind);
}

inline ResultCode scanOdaProfile(int32_t file, const uint8_t firstBytes[8],
                                 StreamDescriptor* descriptor, CalsKind* kind) {
    FileServiceStream in(file);
    return scanOdaProfile(in, firstBytes, descriptor, kind);
}

inline ResultCode writeCalsHeader(int32_t file, const Bitmap& bitmap, CalsKind kind,
                                  const CalsDescriptiveRecords* records = nullptr) {
    FileServiceStream out(file);
    return writeCalsHeader(out, bitmap, kind, records);
}

inline ResultCode writeOdaBodyPreambles(int32_t file, const SaveRequest* request,
                                        int32_t* preambleEnd) {
    FileServiceStream out(file);
    return writeOdaBodyPreambles(out, request, preambleEnd);
}

// The header as a save leaves it: written pending, then completed; the file stands at its end.
inline ResultCode writeG4TileHeader(int32_t file, const SaveRequest* request,
                                    G4TileHeader* header) {
    FileServiceStream out(file);
    ResultCode result = writePendingG4TileHeader(out, request, header);
    const int32_t end = out.seek(0, seekFromCurrent);
    if (result == resultSuccess) result = completeG4TileHeader(out, header);
    if (result == resultSuccess && out.seek(end, seekFromStart) != end) result = resultWriteFailed;
    return result;
}

inline ResultCode saveCalsTiled(SaveRequest* request, int32_t file,
                                const CalsDescriptiveRecords* records = nullptr) {
    FileServiceStream out(file);
    HostSaveCoder coder(request, file);
    return saveCalsTiled(request, out, coder, records);
}

inline ResultCode saveG4TileFile(SaveRequest* request, int32_t file) {
    FileServiceStream out(file);
    HostSaveCoder coder(request, file);
    return saveG4TileFile(request, out, coder);
}
