// Fills the host's FileInfo for an identified file.
#pragma once

#include "cals/cals_kind.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"

// A Group 4 tile file, from its accepted and converted header.
void describeG4TileFile(const G4TileHeader& header, FileInfo* info);

// A CALS file of the given kind, from the descriptor its header reader filled.
void describeCalsFile(const StreamDescriptor& descriptor, CalsKind kind, FileInfo* info);
