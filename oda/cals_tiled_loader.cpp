#include "oda/cals_tiled_loader.h"

// Placeholder until this routine is built.
ResultCode loadCalsTiled(LoadRequest*, StreamDescriptor*, int32_t, CalsKind) { return resultNotSupported; }
