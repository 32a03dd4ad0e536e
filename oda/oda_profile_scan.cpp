#include "oda/oda_profile_scan.h"

// Placeholder until this routine is built.
ResultCode scanOdaProfile(int32_t, const uint8_t*, StreamDescriptor*, CalsKind*) { return resultNotSupported; }
