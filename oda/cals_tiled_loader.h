#pragma once

#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"

// Loads a CALS Type 2 file (kind 0) or an ODA document alone (kind 1) through g4LoadTiles.
ResultCode loadCalsTiled(LoadRequest* request, StreamDescriptor* descriptor, int32_t file,
                         CalsKind kind);
