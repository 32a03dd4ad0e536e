// Recognition of a file by its content: a Group 4 tile file by its first 41 bytes, any other
// file by the CALS header reader.
#pragma once

#include "cals/cals_kind.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"
#include "oda/oda_walk_observer.h"

struct FileIdentity {
    bool g4TileFile;                  // the file's first 41 bytes are a Group 4 tile header
    G4TileHeaderValues g4TileHeader;  // for a Group 4 tile file: that header
    StreamDescriptor descriptor;      // for a CALS file: as the header reader left it
    CalsKind kind;                    // for a CALS file
};

// Reads the header of a CALS file: a text header, or the profile of an ODA document alone when
// the first byte is 0xA0, and fills the descriptor. The kind is written only when the file names
// its type.
// An observer, when given, is told what the scan of a document alone passes.
ResultCode readCalsHeader(cals::ByteStream& in, StreamDescriptor* descriptor, CalsKind* kind,
                          OdaWalkObserver* observer = nullptr);

// Reads 41 bytes from the stream's position, then the CALS header if those bytes are not
// a Group 4 tile file header. A header that names no type is taken as Type 1.
ResultCode identifyFile(cals::ByteStream& in, FileIdentity* identity,
                        OdaWalkObserver* observer = nullptr);
