#include "filter/cals_type1_saver.h"

// Placeholder until this routine is built.
ResultCode saveCalsType1(SaveRequest*, int32_t) { return resultNotSupported; }
