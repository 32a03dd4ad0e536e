#include "g4tile/g4tile_header.h"

// Placeholder until this routine is built.
ResultCode checkG4TileHeader(G4TileHeader*) { return resultBadFormat; }
ResultCode writeG4TileHeader(int32_t, const SaveRequest*, G4TileHeader*) { return resultNotSupported; }
