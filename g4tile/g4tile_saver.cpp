#include "g4tile/g4tile_saver.h"

// Placeholder until this routine is built.
ResultCode saveG4TileFile(SaveRequest*, int32_t) { return resultNotSupported; }
