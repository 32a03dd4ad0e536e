#include "cals/cals_header_writer.h"

// Placeholder until this routine is built.
ResultCode writeCalsHeader(int32_t, SaveRequest*, int32_t*, CalsKind) { return resultNotSupported; }
