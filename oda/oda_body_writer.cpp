#include "oda/oda_body_writer.h"

// Placeholder until this routine is built.
ResultCode writeOdaBodyPreambles(int32_t, const SaveRequest*, int32_t*) { return resultNotSupported; }
