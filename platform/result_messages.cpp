#include "platform/result_messages.h"

// Placeholder until this routine is built.
extern "C" const char* describeResult(int32_t) { return "unknown result"; }
