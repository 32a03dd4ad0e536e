#include "oda/cals_tiled_saver.h"

// Placeholder until this routine is built.
ResultCode saveCalsTiled(SaveRequest*, int32_t) { return resultNotSupported; }
