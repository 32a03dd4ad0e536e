#pragma once

#include "g4tile/g4tile_header.h"

// Loads a Group 4 tile file whose header has been accepted and converted.
ResultCode loadG4TileFile(LoadRequest* request, G4TileHeader* header, int32_t file);
