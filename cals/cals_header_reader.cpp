#include "cals/cals_header_reader.h"

// Placeholder until this routine is built.
ResultCode readCalsHeader(int32_t, StreamDescriptor*, CalsKind*) { return resultNotSupported; }
