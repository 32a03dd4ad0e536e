// Fills the host's FileInfo for an identified file. A size that no host can use, 0 or less
// either way (-9) or more bytes in memory than imageBytes can count (-13), is a failure, and
// the FileInfo is then left as it was.
#pragma once

#include "cals/cals_kind.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"
#include "host/result_codes.h"

// A Group 4 tile file, from its accepted and converted header.
ResultCode describeG4TileFile(const G4TileHeaderValues& header, FileInfo* info);

// A CALS file of the given kind, from the descriptor its header reader filled.
ResultCode describeCalsFile(const StreamDescriptor& descriptor, CalsKind kind, FileInfo* info);
