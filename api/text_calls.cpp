// The library's version, format names, and the name and sentence of every result.
#include "calsfilter/calsfilter.h"
#include "host/records.h"
#include "host/result_table.h"

// The # operator does not expand its argument, so a second macro is needed: the outer one expands
// CALS_VERSION_MAJOR to its number before the inner one quotes it.
#define CALS_STRINGIFY2(x) #x
#define CALS_STRINGIFY(x) CALS_STRINGIFY2(x)

extern "C" {

const char* cals_version(void) {
    // Adjacent literals join into one constant string, so 1, 2 and 3 give "1.2.3" and nothing
    // needs freeing.
    return CALS_STRINGIFY(CALS_VERSION_MAJOR) "." CALS_STRINGIFY(
        CALS_VERSION_MINOR) "." CALS_STRINGIFY(CALS_VERSION_PATCH);
}

const char* cals_format_name(int32_t format) {
    switch (format) {
        case CALS_FORMAT_TYPE1:
            return formatNameCalsType1;
        case CALS_FORMAT_G4TILE:
            return formatNameG4TileFile;
        case CALS_FORMAT_TYPE2:
            return formatNameCalsTiled;
        default:
            return nullptr;
    }
}

const char* cals_strerror(int result) {
    if (const ResultEntry* entry = findResultEntry(result)) return entry->sentence;
    // Positive results without an entry of their own count as success.
    return result > 0 ? "The operation succeeded." : "An unknown failure occurred.";
}

const char* cals_result_name(int result) {
    const ResultEntry* entry = findResultEntry(result);
    // Null for a result that the table does not list.
    return entry != nullptr ? entry->name : nullptr;
}
}
