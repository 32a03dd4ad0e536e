// Loads behind fltLoad: each format located over the host's file service, then decoded by the
// host's codec service on the same handle, with the host's records passed on as they came.
#pragma once

#include <cstdint>

#include "cals/cals_kind.h"
#include "g4tile/g4tile_header.h"
#include "host/records.h"
#include "host/result_codes.h"

// Identifies the file from its current position and loads it into the request's bitmap.
ResultCode loadFile(int32_t file, LoadRequest* request);

// A CALS Type 1 file whose header has been read into the descriptor.
ResultCode loadCalsType1(LoadRequest* request, StreamDescriptor* descriptor, int32_t file);

// A Type 2 file (kind 0) or an ODA document alone (kind 2) whose header has been read.
ResultCode loadCalsTiled(LoadRequest* request, StreamDescriptor* descriptor, int32_t file,
                         CalsKind kind);

// A Group 4 tile file whose header has been accepted.
ResultCode loadG4TileFile(LoadRequest* request, const G4TileHeaderValues& header, int32_t file);
