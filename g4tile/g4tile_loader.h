#pragma once

#include "g4tile/g4tile_header.h"

// Loads a Group 4 tile file whose header has been accepted.
ResultCode loadG4TileFile(LoadRequest* request, const G4TileHeaderValues& header, int32_t file);
