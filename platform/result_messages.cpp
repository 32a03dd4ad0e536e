// The sentences of the one result table (host/result_table.h), for the host's side.
#include "platform/result_messages.h"

#include "host/result_table.h"

extern "C" const char* describeResult(int32_t result) {
    if (const ResultEntry* entry = findResultEntry(result)) return entry->sentence;
    return result > 0 ? "The operation succeeded." : "An unknown failure occurred.";
}
