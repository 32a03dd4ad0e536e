#include "g4tile/g4tile_loader.h"

// Placeholder until this routine is built.
ResultCode loadG4TileFile(LoadRequest*, G4TileHeader*, int32_t) { return resultNotSupported; }
